#!/usr/bin/env bash
# The Debian package installed with dpkg into temporary roots, as
# administrators handle it: a first installation enables nothing; the
# settings that the README and velmora(8) document survive a reinstall, an
# upgrade and removal until purge; and an upgrade from the /opt/velmora
# package (tests/package/old_package.sh) or from the layout before it keeps
# the filters, the drop-ins and an enabled timer.
#
# dpkg runs the maintainer scripts outside a chroot with DPKG_ROOT set, so
# they touch nothing of the machine's own (no running systemd is asked);
# the dependencies are taken as given.
#
# Usage: tests/package/install_test.sh DEB
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(realpath "$1")

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(dpkg-deb -f "$deb" Version)
# systemd's unit directory, as the package build took it.
units=$(pkg-config --variable=systemdsystemunitdir systemd)
libexec=/usr/libexec/velmora

new_root() {
  root="$work/$1"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
}
# A conffile the user changed and the new package changes too is kept, as
# dpkg's prompt does by default (the answer an administrator gives most).
root_dpkg() {
  dpkg --root="$root" --force-script-chrootless --force-depends \
    --force-confdef --force-confold "$@" \
    >"$work/dpkg.log" 2>&1 ||
    fail "dpkg $* into $root failed: $(cat "$work/dpkg.log")"
}
root_systemctl() {
  systemctl --root="$root" "$@" >/dev/null 2>&1 || fail "systemctl --root $* failed"
}
# The same package as another version.
repackaged() { # version
  rm -rf "$work/repack"
  dpkg-deb -R "$deb" "$work/repack"
  sed -i "s/^Version: .*/Version: $1/" "$work/repack/DEBIAN/control"
  dpkg-deb -b --root-owner-group "$work/repack" "$work/velmora_$1.deb" >/dev/null
  echo "$work/velmora_$1.deb"
}
# Where a link under /etc/systemd/system points ("" if there is none).
unit_link() {
  readlink "$root/etc/systemd/system/$1" || true
}
links_into_opt() {
  find "$root/etc/systemd/system" -lname '/opt/*' 2>/dev/null
}

# Settings as the README gives them: a filter, the idle time, -h, the
# schedule.
ini_edit=$'[filters]\n/usr/bin/vlc\n'
timer_dropin=$'[Timer]\nOnCalendar=\nOnCalendar=*:0/5\n'
service_dropin() { # folder of the programs
  printf '[Service]\nEnvironment=VELMORA_IDLE_TIME=45min\nExecStart=\nExecStart=%s/velmora -h\n' "$1"
}
change_settings() { # the configuration file, the programs' folder
  printf '%s' "$ini_edit" >>"$root$1"
  ini=$(cat "$root$1")
  mkdir -p "$root/etc/systemd/system/velmora.service.d" "$root/etc/systemd/system/velmora.timer.d"
  service_dropin "$2" >"$root/etc/systemd/system/velmora.service.d/override.conf"
  printf '%s' "$timer_dropin" >"$root/etc/systemd/system/velmora.timer.d/override.conf"
}
settings_kept() { # what happened, whether the timer is enabled (yes/no)
  [[ $(cat "$root/etc/velmora/Velmora.ini") == "$ini" ]] ||
    fail "$1 lost the edits to /etc/velmora/Velmora.ini"
  [[ $(readlink "$root$libexec/Velmora.ini") == /etc/velmora/Velmora.ini ]] ||
    fail "$1 lost the link $libexec/Velmora.ini"
  [[ "$(cat "$root/etc/systemd/system/velmora.service.d/override.conf")" == "$(service_dropin "$libexec")" ]] ||
    fail "$1 lost the service's drop-in: $(cat "$root/etc/systemd/system/velmora.service.d/override.conf")"
  [[ "$(cat "$root/etc/systemd/system/velmora.timer.d/override.conf")"$'\n' == "$timer_dropin" ]] ||
    fail "$1 lost the timer's drop-in"
  local wanted=""
  [[ $2 == yes ]] && wanted=$units/velmora.timer
  [[ $(unit_link timers.target.wants/velmora.timer) == "$wanted" ]] ||
    fail "$1 did not leave the timer $([[ $2 == yes ]] && echo enabled || echo disabled)"
  [[ -z $(links_into_opt) ]] || fail "$1 left links into /opt: $(links_into_opt)"
  [[ ! -e $root/opt/velmora && ! -L $root/etc/systemd/system/velmora.service ]] ||
    fail "$1 left the /opt layout behind"
  cmp -s "$root$units/velmora.timer" "$work/deb$units/velmora.timer" ||
    fail "$1 did not install the shipped velmora.timer"
}
dpkg-deb -x "$deb" "$work/deb"

# --- A first installation, then the settings through a reinstall, an
# upgrade, removal and purge ---
new_root fresh
root_dpkg -i "$deb"
grep -q '^_velmora:x:[0-9]*:[0-9]*:.*:/usr/sbin/nologin$' "$root/etc/passwd" ||
  fail "the installation did not create the user _velmora"
[[ -z $(unit_link timers.target.wants/velmora.timer) ]] ||
  fail "the installation enabled the timer"
root_systemctl enable velmora.timer
change_settings /etc/velmora/Velmora.ini "$libexec"
settings_kept "enabling the timer" yes
root_dpkg -i "$deb"
settings_kept "a reinstall" yes
root_dpkg -i "$(repackaged "$version+1")"
[[ $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version}' velmora) == "$version+1" ]] ||
  fail "the upgrade did not happen"
settings_kept "an upgrade" yes
root_dpkg -r velmora
[[ -f "$root/etc/velmora/Velmora.ini" && ! -e "$root$libexec/velmora" ]] ||
  fail "remove did not keep just the configuration"
root_dpkg -P velmora
[[ ! -e "$root/etc/velmora/Velmora.ini" ]] || fail "purge kept Velmora.ini"
[[ -z $(unit_link timers.target.wants/velmora.timer) ]] ||
  fail "purge left the timer enabled"

# --- An upgrade from the /opt package, with the units linked as its
# velmora(8) said, the timer enabled or not ---
old=$(bash tests/package/old_package.sh)
[[ $(dpkg-deb -f "$old" Version) == 1.0.0 ]] || fail "$old is not version 1.0.0"
for enabled in yes no; do
  new_root "opt-$enabled"
  root_dpkg -i "$old"
  root_systemctl link /opt/velmora/systemd/velmora.service
  if [[ $enabled == yes ]]; then
    root_systemctl enable /opt/velmora/systemd/velmora.timer
  else
    root_systemctl link /opt/velmora/systemd/velmora.timer
  fi
  [[ -n $(links_into_opt) ]] || fail "the /opt package was not set up as documented"
  change_settings /etc/velmora/Velmora.ini /opt/velmora
  root_dpkg -i "$deb"
  settings_kept "the upgrade from /opt (timer enabled: $enabled)" "$enabled"
  # deb-systemd-helper took the timer over: a later upgrade keeps it so.
  root_dpkg -i "$(repackaged "$version+1")"
  settings_kept "an upgrade after the one from /opt (timer enabled: $enabled)" "$enabled"
done

# --- An upgrade from the layout before it, whose conffile was
# /opt/velmora/Velmora.ini: the /opt package rebuilt that way stands in ---
before="$work/before"
dpkg-deb -R "$old" "$before"
rm -rf "$before/etc" "$before/DEBIAN/preinst" "$before/DEBIAN/md5sums" \
  "$before/opt/velmora/Velmora.ini"
cp dist/linux/Velmora.ini "$before/opt/velmora/Velmora.ini"
echo /opt/velmora/Velmora.ini >"$before/DEBIAN/conffiles"
sed -i "s/^Version: .*/Version: 0.9/" "$before/DEBIAN/control"
dpkg-deb -b --root-owner-group "$before" "$work/before.deb" >/dev/null
new_root before
root_dpkg -i "$work/before.deb"
printf '%s' "$ini_edit" >>"$root/opt/velmora/Velmora.ini"
ini=$(cat "$root/opt/velmora/Velmora.ini")
# dpkg asks whether to keep a changed configuration; the answer is "keep".
root_dpkg --force-confold -i "$deb"
[[ $(cat "$root/etc/velmora/Velmora.ini") == "$ini" ]] ||
  fail "the upgrade from /opt/velmora/Velmora.ini lost the filters"
[[ $(readlink "$root$libexec/Velmora.ini") == /etc/velmora/Velmora.ini ]] ||
  fail "the upgrade from /opt/velmora/Velmora.ini left no link to /etc"
[[ ! -e $root/opt/velmora ]] ||
  fail "the upgrade from /opt/velmora/Velmora.ini left $(find "$root/opt/velmora")"

# --- The same upgrade stopped by a failing preinst: dpkg's abort-upgrade
# puts the old configuration file back where the old package has it ---
new_root aborted
root_dpkg -i "$work/before.deb"
shipped=$(cat "$root/opt/velmora/Velmora.ini")
rm -rf "$work/repack"
dpkg-deb -R "$deb" "$work/repack"
echo 'exit 1' >>"$work/repack/DEBIAN/preinst"
dpkg-deb -b --root-owner-group "$work/repack" "$work/failing.deb" >/dev/null
if dpkg --root="$root" --force-script-chrootless --force-depends \
  -i "$work/failing.deb" >"$work/dpkg.log" 2>&1; then
  fail "the upgrade with a failing preinst went through"
fi
[[ $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version} ${Status}' velmora) == \
  "0.9 install ok installed" ]] || fail "the failed upgrade did not leave 0.9 installed"
[[ -f $root/opt/velmora/Velmora.ini && $(cat "$root/opt/velmora/Velmora.ini") == "$shipped" ]] ||
  fail "the failed upgrade did not put /opt/velmora/Velmora.ini back"
grep -q "Reinstalling .*/opt/velmora/Velmora.ini that was moved away" "$work/dpkg.log" ||
  fail "abort-upgrade did not put the moved file back: $(cat "$work/dpkg.log")"
[[ -z $(find "$root/opt" -name '*.dpkg-*') ]] ||
  fail "the failed upgrade left $(find "$root/opt" -name '*.dpkg-*')"
echo "Package installation, upgrade and removal checks passed."
