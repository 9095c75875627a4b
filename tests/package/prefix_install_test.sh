#!/usr/bin/env bash
# `cmake --install` of a build configured with the prefix /usr/local, into a
# temporary root with DESTDIR, as a packager of another distribution or an
# administrator installing from source does it: every file must land where
# the program that reads it looks, as that program itself reports it:
# systemctl finds the units, systemd-sysusers reads the user, polkitd's
# rule folders (compiled into it) hold the rule, systemd-sleep runs the
# hook from its one folder, and the links and the
# units name the installed programs.
#
# Usage: tests/package/prefix_install_test.sh BUILD_DIR
# (a built configuration whose CMAKE_INSTALL_PREFIX is /usr/local)
set -euo pipefail
build=$(realpath "$1")
prefix=/usr/local

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
[[ $configured == "$prefix" ]] ||
  fail "$build is configured for the prefix $configured, not $prefix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$build" >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"

# Every file installed, as a path on the target system.
installed=$(cd "$root" && find . ! -type d | sed 's|^\.||' | sort)
where() { # file name: its one installed path
  local found
  found=$(grep "/$1\$" <<<"$installed") || fail "nothing installed as $1"
  [[ $(wc -l <<<"$found") -eq 1 ]] || fail "$1 installed more than once: $found"
  echo "$found"
}

# The programs, the configuration and the manual pages under the prefix.
libexec=$prefix/libexec/velmora
for file in "$libexec/velmora" "$libexec/velmora-check" "$libexec/velmora-idle" \
  "$prefix/etc/velmora/Velmora.ini" "$prefix/share/man/man8/velmora.8" \
  "$prefix/share/man/man1/velmora-check.1"; do
  grep -qx "$file" <<<"$installed" || fail "$file is not installed"
done
# Velmora reads the Velmora.ini beside its executable; velmora-check is on
# PATH and finds velmora beside its real executable.
[[ $(readlink "$root$libexec/Velmora.ini") == "$prefix/etc/velmora/Velmora.ini" ]] ||
  fail "$libexec/Velmora.ini does not link to $prefix/etc/velmora/Velmora.ini"
[[ $(realpath -m "$root$prefix/bin/$(readlink "$root$prefix/bin/velmora-check")") == \
  "$root$libexec/velmora-check" ]] ||
  fail "$prefix/bin/velmora-check does not lead to $libexec/velmora-check"

# systemd: both units found in the root's unit search path, and the
# service naming the installed programs.
unit_files=$(systemctl --root="$root" list-unit-files --no-legend \
  velmora.service velmora.timer 2>&1) || true
for unit in velmora.service velmora.timer; do
  grep -q "^$unit " <<<"$unit_files" ||
    fail "systemctl does not find $unit where it was installed ($(where "$unit"))"
done
service=$root$(where velmora.service)
grep -qx "ExecStart=$libexec/velmora" "$service" ||
  fail "velmora.service does not start $libexec/velmora"
grep -qx "ExecCondition=$libexec/velmora-idle \$VELMORA_IDLE_TIME" "$service" ||
  fail "velmora.service does not gate its runs with $libexec/velmora-idle"
# systemd-sysusers: it reads the file that creates the service's user (and
# names each file it reads with the root before it).
sysusers=$(where velmora.conf)
read_by_sysusers=$(systemd-sysusers --root="$root" --cat-config 2>&1) ||
  fail "systemd-sysusers: $read_by_sysusers"
grep -qx "# $root$sysusers" <<<"$read_by_sysusers" ||
  fail "systemd-sysusers does not read $sysusers"
# polkitd: the rule in one of the folders polkitd reads.
rule=$(where velmora.rules)
folders=$(strings -a /usr/lib/polkit-1/polkitd | grep -x '/.*/polkit-1/rules\.d')
[[ -n $folders ]] || fail "no rule folder found in polkitd"
grep -qx "${rule%/*}" <<<"$folders" ||
  fail "polkitd never reads $rule: it reads $(tr '\n' ' ' <<<"$folders")"

# systemd-sleep: the hook, executable, in the one folder it runs hooks from.
hook=$(grep '/system-sleep/velmora$' <<<"$installed" || true)
[[ -n $hook && -x $root$hook ]] || fail "no executable sleep hook installed"
strings -a /lib/systemd/systemd-sleep | grep -qx "${hook%/*}" ||
  fail "systemd-sleep never runs $hook"

# Nothing but the rule and the hook outside the prefix: systemd reads units
# and users under /usr/local too, so they belong there, not among the
# distribution's.
outside=$(grep -v "^$prefix/" <<<"$installed" | grep -vx -e "$rule" -e "$hook" || true)
[[ -z $outside ]] || fail "installed outside $prefix: $outside"
echo "The /usr/local install puts every file where its reader looks."
