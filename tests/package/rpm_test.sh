#!/usr/bin/env bash
# dist/rpm/velmora.rpmspec built with `rpmbuild -bb`, from the orig tarball
# that scripts/build-deb.sh made (build/deb), with Debian's rpm: the build
# dependencies are not checked (--nodeps: they are Fedora's packages) and no
# debuginfo package is split off (Debian has no debugedit for rpm), and
# documentation goes where Fedora puts it (_docdir_fmt). The
# package must hold exactly the files the recipe lists, in the places the
# distribution's systemd and polkit read them. Installing it on Fedora is
# out of reach here.
#
# Usage: tests/package/rpm_test.sh [ORIG_TARBALL]
set -euo pipefail
cd "$(dirname "$0")/../.."
version=$(sed -n 's/^Version: *//p' dist/rpm/velmora.rpmspec)
orig=${1:-build/deb/velmora_$version.orig.tar.xz}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/SOURCES"
cp "$orig" "$work/SOURCES/velmora-$version.tar.xz"
rpmbuild -bb --nodeps --define "_topdir $work" --define 'debug_package %{nil}' \
  --define '_docdir_fmt %%{NAME}' --define '_smp_mflags -j2' dist/rpm/velmora.rpmspec >"$work/build.log" 2>&1 || {
  tail -n 30 "$work/build.log" >&2
  fail "rpmbuild -bb failed"
}
rpm=$(find "$work/RPMS" -name "velmora-$version-*.rpm")
[[ -n $rpm ]] || fail "rpmbuild made no package"

# The build-id links rpm adds for every binary are not the recipe's; manual
# pages are compressed by Fedora's build scripts, not by Debian's rpm.
files=$(rpm -qlp "$rpm" | grep -v '^/usr/lib/\.build-id' | sed 's/\.gz$//' | sort)
expected=$(sort <<'LIST'
/etc/velmora
/etc/velmora/Velmora.ini
/usr/bin/velmora-check
/usr/lib/systemd/system/velmora.service
/usr/lib/systemd/system/velmora.timer
/usr/lib/systemd/catalog/velmora.catalog
/usr/lib/systemd/system-sleep/velmora
/usr/lib/sysusers.d/velmora.conf
/usr/libexec/velmora
/usr/libexec/velmora/Velmora.ini
/usr/libexec/velmora/velmora
/usr/libexec/velmora/velmora-check
/usr/libexec/velmora/velmora-idle
/usr/share/doc/velmora
/usr/share/doc/velmora/README.md
/usr/share/licenses/velmora
/usr/share/licenses/velmora/LICENSE
/usr/share/man/man1/velmora-check.1
/usr/share/man/man8/velmora.8
/usr/share/polkit-1/rules.d/velmora.rules
LIST
)
[[ $files == "$expected" ]] ||
  fail "the RPM's files differ from the list: $(diff <(echo "$expected") <(echo "$files"))"
[[ $(rpm -qp --configfiles "$rpm") == /etc/velmora/Velmora.ini ]] ||
  fail "the configuration files are not exactly /etc/velmora/Velmora.ini"
# The units name the programs where the package puts them.
rpm2cpio "$rpm" | (cd "$work" && cpio -idm --quiet ./usr/lib/systemd/system/velmora.service)
grep -qx 'ExecStart=/usr/libexec/velmora/velmora' "$work/usr/lib/systemd/system/velmora.service" ||
  fail "the RPM's velmora.service does not start /usr/libexec/velmora/velmora"
echo "The RPM builds and holds the files its recipe lists."
