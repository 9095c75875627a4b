#!/bin/sh
# mmdebstrap's setup hook: the initrd settings, in place before the kernel's
# package makes the initrd. Only the drivers of the root and swap disks go
# in (the rest load from the root file system), and the initrd resumes a
# hibernated guest from the swap disk.
set -eu
root=$1
mkdir -p "$root/etc/initramfs-tools/conf.d" \
  "$root/usr/share/initramfs-tools/modules.d"
printf 'MODULES=list\nRESUME=/dev/vdc\n' \
  >"$root/etc/initramfs-tools/conf.d/velmora-lab"
printf 'virtio_pci\nvirtio_blk\next4\n' \
  >"$root/usr/share/initramfs-tools/modules.d/velmora-lab"
