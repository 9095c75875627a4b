#!/usr/bin/env bash
# The Linux release as users get it: `cmake --install` into a folder, a run of
# the installed binary, the Debian package inspected with dpkg-deb and
# lintian, and installed into a temporary root to show that a reinstall or an
# upgrade keeps every documented setting.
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

# --- cmake --install: one self-contained folder ---
prefix="$work/opt/velmora"
cmake --install build/release --prefix "$prefix"
for file in velmora velmora-check velmora-idle Velmora.ini systemd/velmora.service systemd/velmora.timer; do
  [[ -f "$prefix/$file" ]] || fail "cmake --install did not install $file"
done
[[ ! -e "$work/etc" && ! -e "$work/usr" ]] ||
  fail "cmake --install wrote outside its folder"
[[ -x "$prefix/velmora" ]] || fail "the installed velmora is not executable"
cmp -s dist/linux/Velmora.ini "$prefix/Velmora.ini" ||
  fail "the installed Velmora.ini is not the example configuration"
grep -qx "ExecStart=$prefix/velmora" "$prefix/systemd/velmora.service" ||
  fail "velmora.service does not start the installed binary"
grep -qx "Type=oneshot" "$prefix/systemd/velmora.service" ||
  fail "velmora.service is not a oneshot service"
# The idle gate: a busy machine never starts Velmora.
grep -qx "ExecCondition=$prefix/velmora-idle \$VELMORA_IDLE_TIME" "$prefix/systemd/velmora.service" ||
  fail "velmora.service does not gate its runs with velmora-idle"
grep -qx "Environment=VELMORA_IDLE_TIME=20min" "$prefix/systemd/velmora.service" ||
  fail "velmora.service does not wait 20 minutes of idleness by default"
grep -qx "OnCalendar=\*:0/10" "$prefix/systemd/velmora.timer" ||
  fail "velmora.timer does not retry every 10 minutes"
# systemd's own reading of the units (the manual pages are not installed
# by cmake --install, hence --man=no).
systemd-analyze verify --man=no "$prefix/systemd/velmora.service" \
  "$prefix/systemd/velmora.timer" || fail "systemd-analyze rejects the units"
# Every filter in the example is commented out: it vetoes nothing.
if sed -n '/^\[filters\]/,$p' "$prefix/Velmora.ini" | tail -n +2 |
  grep -Ev '^[[:space:]]*([;#]|$)'; then
  fail "the example configuration holds active filters"
fi

# The installed binary, with no bus to reach, exits 0 and prints nothing.
output=$(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus" "$prefix/velmora" 2>&1) ||
  fail "the installed velmora exited with $?"
[[ -z "$output" ]] || fail "the installed velmora printed: $output"

# --- scripts/run.sh: it asks first from a terminal, against a mock logind ---
/usr/bin/python3 tests/e2e/run_script_test.py ||
  fail "scripts/run.sh does not behave as the quick start says"

# --- The Debian package ---
rm -f build/release/velmora_*.deb
(cd build/release && cpack -G DEB)
deb=$(ls build/release/velmora_*.deb)
echo "Inspecting $deb"
contents=$(dpkg-deb -c "$deb")
for file in opt/velmora/velmora opt/velmora/velmora-check opt/velmora/velmora-idle \
  opt/velmora/systemd/velmora.service opt/velmora/systemd/velmora.timer \
  etc/velmora/Velmora.ini usr/share/doc/velmora/copyright \
  usr/share/doc/velmora/changelog.gz usr/share/man/man8/velmora.8.gz \
  usr/share/man/man1/velmora-check.1.gz; do
  grep -q " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
grep -q " \./opt/velmora/Velmora.ini -> /etc/velmora/Velmora.ini\$" <<<"$contents" ||
  fail "/opt/velmora/Velmora.ini is not a link to /etc/velmora/Velmora.ini"
grep -q " \./usr/bin/velmora-check -> /opt/velmora/velmora-check\$" <<<"$contents" ||
  fail "velmora-check is not linked into /usr/bin"
info=$(dpkg-deb -I "$deb")
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsystemd0 libpcre2-16-0; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
for member in conffiles prerm; do
  grep -Eq "[[:space:]]$member([[:space:]]|\$)" <<<"$info" ||
    fail "the package has no $member"
done
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)
[[ $conffiles == /etc/velmora/Velmora.ini ]] ||
  fail "the conffiles are not exactly /etc/velmora/Velmora.ini: $conffiles"
dpkg-deb -x "$deb" "$work/deb"
grep -qx "ExecStart=/opt/velmora/velmora" "$work/deb/opt/velmora/systemd/velmora.service" ||
  fail "the packaged velmora.service does not start /opt/velmora/velmora"
for binary in velmora velmora-check velmora-idle; do
  [[ $(file -b "$work/deb/opt/velmora/$binary") == *", stripped"* ]] ||
    fail "the packaged $binary is not stripped"
done
version=$(dpkg-deb -f "$deb" Version)
[[ $(zcat "$work/deb/usr/share/doc/velmora/changelog.gz" | head -1) == "velmora ($version) "* ]] ||
  fail "the changelog's latest entry is not version $version"
man -l "$work/deb/usr/share/man/man8/velmora.8.gz" 2>&1 >/dev/null | grep . &&
  fail "man reports problems in velmora(8)"

# lintian: no error, and no warning but the one explained in docs/building.md
# (prerm undoes the user's own systemctl link and enable).
lintian --fail-on error,warning --suppress-tags maintainer-script-calls-systemctl \
  "$deb" || fail "lintian reports the package"

# --- A reinstall and an upgrade keep every setting ---
# dpkg into a temporary root: its own database, maintainer scripts run
# outside a chroot with DPKG_ROOT set (prerm then leaves the real systemd
# alone), the dependencies taken as given.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
root_dpkg() {
  dpkg --root="$root" --force-script-chrootless --force-depends "$@" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg $* into $root failed: $(cat "$work/dpkg.log")"
}
root_dpkg -i "$deb"
# The settings, changed as the README and velmora(8) say.
systemctl --root="$root" link /opt/velmora/systemd/velmora.service >/dev/null 2>&1 ||
  fail "systemctl --root link failed"
systemctl --root="$root" enable /opt/velmora/systemd/velmora.timer >/dev/null 2>&1 ||
  fail "systemctl --root enable failed"
printf '[filters]\n/usr/bin/vlc\n' >>"$root/etc/velmora/Velmora.ini"
mkdir -p "$root/etc/systemd/system/velmora.service.d" "$root/etc/systemd/system/velmora.timer.d"
service_dropin=$'[Service]\nEnvironment=VELMORA_IDLE_TIME=45min\nExecStart=\nExecStart=/opt/velmora/velmora -h\n'
timer_dropin=$'[Timer]\nOnCalendar=\nOnCalendar=*:0/5\n'
printf '%s' "$service_dropin" >"$root/etc/systemd/system/velmora.service.d/override.conf"
printf '%s' "$timer_dropin" >"$root/etc/systemd/system/velmora.timer.d/override.conf"
ini=$(cat "$root/etc/velmora/Velmora.ini")
settings_kept() {
  [[ $(cat "$root/etc/velmora/Velmora.ini") == "$ini" ]] ||
    fail "$1 lost the edits to /etc/velmora/Velmora.ini"
  [[ $(readlink "$root/opt/velmora/Velmora.ini") == /etc/velmora/Velmora.ini ]] ||
    fail "$1 lost the link /opt/velmora/Velmora.ini"
  [[ "$(cat "$root/etc/systemd/system/velmora.service.d/override.conf")"$'\n' == "$service_dropin" ]] ||
    fail "$1 lost the service's drop-in"
  [[ "$(cat "$root/etc/systemd/system/velmora.timer.d/override.conf")"$'\n' == "$timer_dropin" ]] ||
    fail "$1 lost the timer's drop-in"
  [[ $(readlink "$root/etc/systemd/system/timers.target.wants/velmora.timer") == /opt/velmora/systemd/velmora.timer ]] ||
    fail "$1 disabled the timer"
  [[ $(readlink "$root/etc/systemd/system/velmora.service") == /opt/velmora/systemd/velmora.service ]] ||
    fail "$1 unlinked the service"
  cmp -s "$root/opt/velmora/systemd/velmora.timer" "$work/deb/opt/velmora/systemd/velmora.timer" ||
    fail "$1 did not install the shipped velmora.timer"
}
root_dpkg -i "$deb"
settings_kept "a reinstall"
# An upgrade: the same package as a later version.
dpkg-deb -R "$deb" "$work/next"
sed -i "s/^Version: .*/Version: $version+1/" "$work/next/DEBIAN/control"
dpkg-deb -b --root-owner-group "$work/next" "$work/next.deb" >/dev/null
root_dpkg -i "$work/next.deb"
[[ $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version}' velmora) == "$version+1" ]] ||
  fail "the upgrade did not happen"
settings_kept "an upgrade"
# Removing the package keeps the configuration until it is purged.
root_dpkg -r velmora
[[ -f "$root/etc/velmora/Velmora.ini" && ! -e "$root/opt/velmora/velmora" ]] ||
  fail "remove did not keep just the configuration"
root_dpkg -P velmora
[[ ! -e "$root/etc/velmora/Velmora.ini" ]] || fail "purge kept Velmora.ini"

# --- An upgrade from the earlier layout keeps the filters ---
# Earlier packages shipped the filters as the conffile
# /opt/velmora/Velmora.ini; the same package rebuilt that way stands in.
old="$work/old"
dpkg-deb -R "$deb" "$old"
rm -rf "$old/etc" "$old/DEBIAN/preinst" "$old/DEBIAN/md5sums" "$old/opt/velmora/Velmora.ini"
cp dist/linux/Velmora.ini "$old/opt/velmora/Velmora.ini"
echo /opt/velmora/Velmora.ini >"$old/DEBIAN/conffiles"
sed -i "s/^Version: .*/Version: 0.9/" "$old/DEBIAN/control"
dpkg-deb -b --root-owner-group "$old" "$work/old.deb" >/dev/null
root="$work/root-old"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
root_dpkg -i "$work/old.deb"
printf '[filters]\n/usr/bin/vlc\n' >>"$root/opt/velmora/Velmora.ini"
ini=$(cat "$root/opt/velmora/Velmora.ini")
# dpkg asks whether to keep a changed configuration; the answer is "keep".
root_dpkg --force-confold -i "$deb"
[[ $(cat "$root/etc/velmora/Velmora.ini") == "$ini" ]] ||
  fail "the upgrade from /opt/velmora/Velmora.ini lost the filters"
[[ $(readlink "$root/opt/velmora/Velmora.ini") == /etc/velmora/Velmora.ini ]] ||
  fail "the upgrade from /opt/velmora/Velmora.ini left no link to /etc"
echo "Linux install and package checks passed."
