#!/bin/sh
# mmdebstrap's customize hook: turns the bootstrapped root ($1) into the
# lab's guest. Everything that changes from run to run (the packages under
# test, the agent, the scripts) comes on the payload disk instead.
set -eu
root=$1

# The guest never fetches anything: no apt source, so no mirror address, is
# left in the image.
rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*

echo velmora-lab >"$root/etc/hostname"
printf '127.0.0.1\tlocalhost\n127.0.1.1\tvelmora-lab\n' >"$root/etc/hosts"

# vda: this image (through a qcow2 overlay); vdb: the payload, read-only;
# vdc: swap, also the hibernation image's place (resume=/dev/vdc). Both
# disks are always attached, so the wait for them is long: on a host whose
# cores are busy with other guests, udev has been seen to take over 30 s to
# announce them, and a guest without /lab has no agent.
cat >"$root/etc/fstab" <<'EOF'
/dev/vda	/	ext4	rw,noatime	0	0
LABEL=lab-payload	/lab	ext4	ro,nofail,x-systemd.device-timeout=240s	0	0
/dev/vdc	none	swap	nofail,x-systemd.device-timeout=240s	0	0
EOF
mkdir -p "$root/lab"

# An ordinary user, for the locks, the session and velmora-check.
chroot "$root" useradd --create-home --uid 1000 --shell /bin/bash lab

# Lets that user, and the service's own user (whose lock logind lets the
# service's request through), take a block sleep lock from a service of
# their own, outside any session: logind's policy refuses such a lock to a
# process without a session (org.freedesktop.login1.inhibit-block-sleep,
# allow_any=no). A session would not do instead: one without a terminal
# never counts as idle, and the idle gate would skip every run while it
# lasts.
cat >"$root/etc/polkit-1/rules.d/60-velmora-lab.rules" <<'EOF'
polkit.addRule(function(action, subject) {
    if ((subject.user == "lab" || subject.user == "_velmora") &&
        action.id == "org.freedesktop.login1.inhibit-block-sleep") {
        return polkit.Result.YES;
    }
});
EOF

# The agent that carries the host's commands over the virtio-serial port;
# its program is on the payload disk.
cat >"$root/etc/systemd/system/velmora-lab-agent.service" <<'EOF'
[Unit]
Description=System-test agent (commands from the host)
RequiresMountsFor=/lab
After=dev-virtio\x2dports-org.velmora.lab.device dbus.service systemd-logind.service
Wants=dev-virtio\x2dports-org.velmora.lab.device

[Service]
ExecStart=/usr/bin/python3 /lab/agent.py /dev/virtio-ports/org.velmora.lab
Restart=on-failure

[Install]
WantedBy=multi-user.target
EOF
chroot "$root" systemctl enable velmora-lab-agent.service

# Nothing but the cases may wake the machine or use its time: the periodic
# jobs of the base system go, and so does the first-boot prompt.
for unit in apt-daily.timer apt-daily-upgrade.timer dpkg-db-backup.timer \
  e2scrub_all.timer fstrim.timer systemd-tmpfiles-clean.timer \
  systemd-firstboot.service e2scrub_reap.service; do
  chroot "$root" systemctl mask "$unit"
done

# Every `systemctl daemon-reload` (each package installation, each
# `systemctl edit`) runs the generators again, over a second's worth under
# TCG. Only two make units this guest uses: fstab (/lab, swap) and the
# hibernation's resume. The rest are masked.
mkdir -p "$root/etc/systemd/system-generators"
for generator in "$root"/lib/systemd/system-generators/*; do
  case ${generator##*/} in
  systemd-fstab-generator | systemd-hibernate-resume-generator) ;;
  *) ln -s /dev/null "$root/etc/systemd/system-generators/${generator##*/}" ;;
  esac
done
