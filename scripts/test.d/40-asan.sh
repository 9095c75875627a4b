#!/usr/bin/env bash
# Every CTest suite again, built with AddressSanitizer and UBSan: a leak, an
# out-of-bounds access or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The dev build's packages, end-to-end ones included: GCC brings the
# sanitizers' run-time libraries. Quick when everything is there.
bash scripts/install-deps.sh build core e2e
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
