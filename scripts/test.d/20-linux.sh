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

cmake --preset release
cmake --build --preset release

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
for file in $libexec/velmora $libexec/velmora-check $libexec/velmora-idle \
  lib/systemd/system/velmora.service lib/systemd/system/velmora.timer \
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
units=$work/deb/lib/systemd/system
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
# The installed binary, with no bus to reach, exits 0 and prints nothing.
output=$(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus" "$work/deb/$libexec/velmora" 2>&1) ||
  fail "the packaged velmora exited with $?"
[[ -z "$output" ]] || fail "the packaged velmora printed: $output"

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

# lintian: no error and no warning, for the package and its source.
lintian --fail-on error,warning "$deb" "build/deb/velmora_$version.dsc" ||
  fail "lintian reports the package"

# --- Installed into temporary roots ---
bash tests/package/install_test.sh "$deb" ||
  fail "installing or upgrading the package loses settings"
echo "Linux install and package checks passed."
