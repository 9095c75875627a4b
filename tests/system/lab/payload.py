"""The payload disk: what a run brings into the guest (the packages under
test, the Windows programs, the agent and the drivers), as an ext4 file
system made from a folder with mkfs.ext4 -d. The guest mounts it read-only
at /lab; nothing is shared with the host while the guest runs."""

import os
import shutil
import subprocess

LABEL = 'lab-payload'


def make(folder, files):
    """Writes `files` ({path under /lab: host path}) into an image in
    `folder`; returns the image's path."""
    tree = os.path.join(folder, 'payload')
    for inside, outside in files.items():
        target = os.path.join(tree, inside)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(outside, target)
        shutil.copymode(outside, target)
    size = sum(os.path.getsize(os.path.join(d, f))
               for d, _, names in os.walk(tree) for f in names)
    image = os.path.join(folder, 'payload.img')
    subprocess.run(['mkfs.ext4', '-q', '-F', '-L', LABEL, '-O', '^has_journal',
                    '-m', '0', '-d', tree, image,
                    f'{size * 3 // 2 // 2**20 + 16}M'], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.rmtree(tree)
    return image
