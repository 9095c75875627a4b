#!/usr/bin/python3
"""The real Linux velmora under the identity velmora.service gives it: an
ordinary user whose one capability is CAP_SYS_PTRACE, with no new
privileges, and a /proc that holds only the processes (ProcSubset=pid),
against the mock logind of harness.py.

The capability is what lets it see the programs of other users (root's
backup, say): with it such a program vetoes the request, without it the
program is hidden and Velmora would put the machine to sleep under it.

Run as root with Debian's python3 and the same VELMORA_BIN and
VELMORA_SLEEPER as the other Linux suites; CTest does this.
"""

import os
import shutil
import unittest

import harness as e2e

SERVICE_UID = 65534  # nobody: any user but root will do


def as_service(capabilities, binary):
    """The command that runs `binary` as velmora.service does, with only the
    `capabilities` given ("+sys_ptrace" or nothing) in every set."""
    sets = ','.join(['-all', *filter(None, [capabilities])])
    proc_subset = 'mount -t proc -o subset=pid proc /proc && exec "$@"'
    return ['unshare', '--mount', '--propagation', 'private',
            'sh', '-c', proc_subset, 'sh',
            'setpriv', f'--reuid={SERVICE_UID}', f'--regid={SERVICE_UID}',
            '--clear-groups', '--no-new-privs', f'--inh-caps={sets}',
            f'--ambient-caps={sets}', f'--bounding-set={sets}', binary]


class ServiceIdentityTest(e2e.VelmoraTestCase):

    def test_the_one_capability_shows_other_users_programs(self):
        if os.geteuid() != 0 or not shutil.which('setpriv'):
            self.skipTest('needs root and setpriv')
        # The bus socket, for a caller that is not root.
        os.chmod(self.class_folder, 0o755)
        for capabilities, expected in (('+sys_ptrace', e2e.NOTHING),
                                       ('', e2e.SLEEP)):
            with self.subTest(capabilities or 'no capability'), \
                    self.case_folder() as folder:
                self.logind.clear()
                os.chmod(folder, 0o755)
                binary = self.install(os.path.join(folder, 'bin'),
                                      f'[filters]\n{folder}/root-apps/*\n')
                # Started by this test, which runs as root.
                self.start(os.path.join(folder, 'root-apps', 'backup'))
                command = as_service(capabilities, binary)
                self.assertEqual(self.run_velmora(command[0], command[1:]),
                                 expected)


if __name__ == '__main__':
    unittest.main(verbosity=2)
