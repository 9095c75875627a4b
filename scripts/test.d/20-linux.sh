#!/usr/bin/env bash
# The Linux release as users get it: `cmake --install` into a folder, a run of
# the installed binary, and the Debian package inspected with dpkg-deb.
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
for file in velmora velmora-check Velmora.ini systemd/velmora.service systemd/velmora.timer; do
  [[ -f "$prefix/$file" ]] || fail "cmake --install did not install $file"
done
[[ -x "$prefix/velmora" ]] || fail "the installed velmora is not executable"
cmp -s dist/linux/Velmora.ini "$prefix/Velmora.ini" ||
  fail "the installed Velmora.ini is not the example configuration"
grep -qx "ExecStart=$prefix/velmora" "$prefix/systemd/velmora.service" ||
  fail "velmora.service does not start the installed binary"
grep -qx "Type=oneshot" "$prefix/systemd/velmora.service" ||
  fail "velmora.service is not a oneshot service"
# Every filter in the example is commented out: it vetoes nothing.
if sed -n '/^\[filters\]/,$p' "$prefix/Velmora.ini" | tail -n +2 |
  grep -Ev '^[[:space:]]*([;#]|$)'; then
  fail "the example configuration holds active filters"
fi

# The installed binary, with no bus to reach, exits 0 and prints nothing.
output=$(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus" "$prefix/velmora" 2>&1) ||
  fail "the installed velmora exited with $?"
[[ -z "$output" ]] || fail "the installed velmora printed: $output"

# --- The Debian package ---
rm -f build/release/velmora_*.deb
(cd build/release && cpack -G DEB)
deb=$(ls build/release/velmora_*.deb)
echo "Inspecting $deb"
contents=$(dpkg-deb -c "$deb")
for file in velmora velmora-check Velmora.ini systemd/velmora.service systemd/velmora.timer; do
  grep -q " \./opt/velmora/$file\$" <<<"$contents" ||
    fail "the package lacks /opt/velmora/$file"
done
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
grep -qx /opt/velmora/Velmora.ini <<<"$conffiles" ||
  fail "Velmora.ini is not a conffile"
dpkg-deb -x "$deb" "$work/deb"
grep -qx "ExecStart=/opt/velmora/velmora" "$work/deb/opt/velmora/systemd/velmora.service" ||
  fail "the packaged velmora.service does not start /opt/velmora/velmora"
echo "Linux install and package checks passed."
