#!/usr/bin/env bash
# The Linux release as users get it: scripts/run.sh, then the Debian package
# built with dpkg-buildpackage, inspected (files, dependencies, units, the
# service's sandbox, the polkit rule, lintian) and installed into temporary
# roots to show that a reinstall, an upgrade and the upgrade from the /opt
# package keep every documented setting.
# (The end-to-end runs against a mock logind are CTest tests of the dev
# build, run by 10-unit.sh.)
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Configured afresh: the install directories are cache variables whose
# defaults an older configuration may have kept (the build itself is reused).
cmake --preset release --fresh >/dev/null
cmake --build --preset release

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- An install from source with the prefix /usr/local: every file where
# the program that reads it looks ---
bash tests/package/prefix_install_test.sh build/release ||
  fail "cmake --install with the prefix /usr/local misplaces files"

# --- scripts/run.sh: it asks first from a terminal, against a mock logind ---
/usr/bin/python3 tests/e2e/run_script_test.py ||
  fail "scripts/run.sh does not behave as the quick start says"

# --- The Debian package ---
bash scripts/build-deb.sh build/deb
version=$(dpkg-parsechangelog -S Version)
deb=build/deb/velmora_${version}_amd64.deb
[[ $version == *-* ]] || fail "the version $version has no Debian revision"
echo "Inspecting $deb"
contents=$(dpkg-deb -c "$deb")
libexec=usr/libexec/velmora
# systemd's unit directory, which the package build takes from pkg-config.
unit_dir=$(pkg-config --variable=systemdsystemunitdir systemd)
unit_dir=${unit_dir#/}
# And the folder systemd-sleep runs hooks from.
sleep_dir=$(pkg-config --variable=systemdsleepdir systemd)
sleep_dir=${sleep_dir#/}
for file in $libexec/velmora $libexec/velmora-check $libexec/velmora-idle \
  "$unit_dir/velmora.service" "$unit_dir/velmora.timer" "$sleep_dir/velmora" \
  etc/velmora/Velmora.ini usr/lib/sysusers.d/velmora.conf \
  usr/share/polkit-1/rules.d/velmora.rules usr/lib/systemd/catalog/velmora.catalog \
  usr/share/doc/velmora/copyright \
  usr/share/doc/velmora/changelog.Debian.gz usr/share/doc/velmora/README.Debian \
  usr/share/man/man8/velmora.8.gz usr/share/man/man1/velmora-check.1.gz; do
  grep -q " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
grep -q " \./$libexec/Velmora.ini -> /etc/velmora/Velmora.ini\$" <<<"$contents" ||
  fail "/$libexec/Velmora.ini is not a link to /etc/velmora/Velmora.ini"
grep -q " \./usr/bin/velmora-check -> \.\./libexec/velmora/velmora-check\$" <<<"$contents" ||
  fail "velmora-check is not linked into /usr/bin"
grep -q '\./opt' <<<"$contents" && fail "the package still installs into /opt"
# Each dependency once: libsystemd0 through the linked programs, polkitd
# for the rule that lets the service ask for sleep.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libsystemd0 libpcre2-16-0 polkitd; do
  [[ $(tr ',' '\n' <<<"$depends" | grep -c "^ *$package\b") -eq 1 ]] ||
    fail "Depends does not name $package exactly once: $depends"
done
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)
[[ $conffiles == /etc/velmora/Velmora.ini ]] ||
  fail "the conffiles are not exactly /etc/velmora/Velmora.ini: $conffiles"
dpkg-deb -x "$deb" "$work/deb"
units=$work/deb/$unit_dir
grep -q "^-rwxr-xr-x root/root .* \./$sleep_dir/velmora\$" <<<"$contents" ||
  fail "the sleep hook /$sleep_dir/velmora is not an executable of root's"
for binary in velmora velmora-check velmora-idle; do
  [[ $(file -b "$work/deb/$libexec/$binary") == *", stripped"* ]] ||
    fail "the packaged $binary is not stripped"
done
[[ $(zcat "$work/deb/usr/share/doc/velmora/changelog.Debian.gz" | head -1) == "velmora ($version) "* ]] ||
  fail "the changelog's latest entry is not version $version"
for page in man8/velmora.8.gz man1/velmora-check.1.gz; do
  man -l "$work/deb/usr/share/man/$page" 2>&1 >/dev/null | grep . &&
    fail "man reports problems in $page"
done
# Every filter in the example is commented out: it vetoes nothing.
if sed -n '/^\[filters\]/,$p' "$work/deb/etc/velmora/Velmora.ini" | tail -n +2 |
  grep -Ev '^[[:space:]]*([;#]|$)'; then
  fail "the example configuration holds active filters"
fi
# The packaged binary, in namespaces of its own with an empty /run (so that
# neither the machine's system bus nor its logind can be reached, whatever
# the bus address says), no network and its own process list: it exits 0
# and prints nothing.
output=$(unshare --mount --net --pid --fork --mount-proc sh -c \
  'mount -t tmpfs none /run && exec "$1"' sh "$work/deb/$libexec/velmora" 2>&1) ||
  fail "the packaged velmora exited with $?"
[[ -z "$output" ]] || fail "the packaged velmora printed: $output"
# PCRE2, libstdc++ and libgcc are Debian's shared libraries, so that their
# security updates reach velmora; nothing linked in needs declaring.
needed=$(readelf -d "$work/deb/$libexec/velmora" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in libpcre2-16.so.0 libstdc++.so.6; do
  grep -qx "$library" <<<"$needed" || fail "velmora does not load $library: $needed"
done
[[ -z $(dpkg-deb -f "$deb" Static-Built-Using Built-Using) ]] ||
  fail "the package declares libraries linked in: $(dpkg-deb -f "$deb" Static-Built-Using Built-Using)"
# The hardening that docs/security.md lists, as hardening-check sees it.
# Control-flow protection is compiled in (every function starts with its
# ENDBR64 landing pad) but cannot be marked on the program while Debian 12's
# glibc start files (Scrt1.o, crti.o) carry no CET property, so
# hardening-check cannot find it there; it is checked by its instructions.
for binary in velmora velmora-check velmora-idle; do
  hardening-check --quiet --nocfprotection "$work/deb/$libexec/$binary" ||
    fail "hardening-check: $(hardening-check "$work/deb/$libexec/$binary")"
  [[ $(objdump -d "$work/deb/$libexec/$binary" | grep -c endbr64) -gt 100 ]] ||
    fail "$binary was not built with -fcf-protection"
done
# Stack-clash protection probes each page of a large stack frame; velmora's
# two frames of a page or more are probed once each, a form hardening-check
# does not look for (it looks for the probing loop of larger frames).
[[ $(objdump -d "$work/deb/$libexec/velmora" | grep -c 'orq *\$0x0,(%rsp)') -gt 0 ]] ||
  fail "velmora's large stack frames are not probed (-fstack-clash-protection)"
for flag in -fstack-clash-protection -fcf-protection; do
  grep -q -- "$flag" build/deb/velmora_${version}_build.log ||
    fail "the package build does not compile with $flag"
done
# The unit tests ran in the package build, and nocheck leaves them out.
grep -qE '^100% tests passed, 0 tests failed out of [1-9]' build/deb/velmora_${version}_build.log ||
  fail "the package build ran no unit test"
for rule in override_dh_auto_configure override_dh_auto_test; do
  DEB_BUILD_OPTIONS=nocheck make -s -n -f debian/rules "$rule" | grep -q 'ctest\|BUILD_TESTS=ON' &&
    fail "debian/rules $rule builds or runs the tests under nocheck"
done

# --- The units ---
service=$units/velmora.service
grep -qx "ExecStart=/$libexec/velmora" "$service" ||
  fail "velmora.service does not start /$libexec/velmora"
grep -qx "Type=oneshot" "$service" || fail "velmora.service is not a oneshot service"
# The idle gate: a busy machine never starts Velmora.
grep -qx "ExecCondition=/$libexec/velmora-idle \$VELMORA_IDLE_TIME" "$service" ||
  fail "velmora.service does not gate its runs with velmora-idle"
grep -qx "Environment=VELMORA_IDLE_TIME=20min" "$service" ||
  fail "velmora.service does not wait 20 minutes of idleness by default"
grep -qx "OnCalendar=\*:0/10" "$units/velmora.timer" ||
  fail "velmora.timer does not retry every 10 minutes"
# Not root, so that logind holds every lock against its request; the user
# is the one the package creates and the polkit rule names.
grep -qx "User=_velmora" "$service" || fail "velmora.service does not run as _velmora"
grep -q '^u _velmora ' "$work/deb/usr/lib/sysusers.d/velmora.conf" ||
  fail "the package does not create the user _velmora"
# systemd's own reading of the units, with the programs where the units
# name them (the manual pages are not installed here, hence --man=no).
mkdir "$work/units"
sed "s|/$libexec/|$work/deb/$libexec/|" "$service" >"$work/units/velmora.service"
cp "$units/velmora.timer" "$work/units/"
systemd-analyze verify --man=no "$work/units/velmora.service" "$work/units/velmora.timer" ||
  fail "systemd-analyze rejects the units"
# The sandbox: an exposure of 2.0 at most (systemd counts tenths).
systemd-analyze security --offline=yes --threshold=20 --no-pager "$service" |
  tail -n 1 || fail "velmora.service is exposed more than 2.0"
# The polkit rule, judged by polkitd itself.
/usr/bin/python3 tests/e2e/polkit_rule_test.py \
  "$work/deb/usr/share/polkit-1/rules.d/velmora.rules" ||
  fail "polkitd does not read the rule as intended"

# lintian: no error and no warning, for the package and its source; the
# informational and pedantic tags are shown (each one left is explained in
# docs/packaging.md).
lintian --pedantic -I --fail-on error,warning "$deb" "build/deb/velmora_$version.dsc" ||
  fail "lintian reports the package"

# --- The RPM package recipe, built with rpmbuild ---
bash tests/package/rpm_test.sh || fail "the RPM package does not build as its recipe says"

# --- Installed into temporary roots ---
bash tests/package/install_test.sh "$deb" ||
  fail "installing or upgrading the package loses settings"
# The autopkgtest, by autopkgtest, in a throw-away root.
bash tests/package/autopkgtest.sh "$deb" "build/deb/velmora_$version.dsc" ||
  fail "the autopkgtest fails"
echo "Linux install and package checks passed."
