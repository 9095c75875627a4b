#!/usr/bin/env bash
# Builds velmora as the Debian package builds it, so that what is measured
# is what ships: the compiler and linker flags debian/rules gives
# dpkg-buildflags (every hardening flag: PIE, stack protection, full RELRO
# with BIND_NOW), CMake's build type None as debhelper sets it, libstdc++,
# libgcc and PCRE2 shared. Not stripped, so that callgrind names functions;
# stripping changes no instruction a run executes.
#
#   tests/bench/build_shipped.sh [BUILD] [TARGET...]
#     BUILD: the build folder (default build/shipped)
#     TARGET: what to build (default velmora and the benchmark's programs)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/shipped}
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(velmora idle_program process_floor)

# The flags exactly as the package build sees them: debian/rules sets the
# hardening options and appends its extra flags, dpkg-buildflags does the
# rest. debhelper passes CPPFLAGS to CMake inside CFLAGS and CXXFLAGS.
eval "$(make -s -f debian/rules \
  --eval 'velmora-build-flags: ; @dpkg-buildflags --export=sh' \
  velmora-build-flags)"
CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS="$LDFLAGS" \
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_STATIC_RUNTIME=OFF \
  -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"
