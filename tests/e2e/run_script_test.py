#!/usr/bin/python3
"""scripts/run.sh as a new user meets it, against a mock logind.

From a terminal (a pseudo-terminal here) it shows velmora-check's report
and asks first: only a "y" lets Velmora make its request. With its input
not a terminal it runs Velmora directly. Needs the release preset built
(run.sh builds it again, which is then quick); scripts/test.d/20-linux.sh
runs this file.
"""

import os
import pty
import shutil
import subprocess
import tempfile
import unittest

import harness

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
RUN = os.path.join(REPO, 'scripts', 'run.sh')


class RunScriptTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='velmora-run-')
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        # The example configuration (nothing vetoes), whatever a developer
        # keeps in build/release/Velmora.ini; theirs is put back after.
        ini = os.path.join(REPO, 'build', 'release', 'Velmora.ini')
        if os.path.lexists(ini):
            saved = os.path.join(cls.folder, 'saved.ini')
            shutil.move(ini, saved)
            cls.addClassCleanup(shutil.move, saved, ini)
        else:
            cls.addClassCleanup(lambda: os.path.lexists(ini) and os.remove(ini))
        shutil.copy(os.path.join(REPO, 'dist', 'linux', 'Velmora.ini'), ini)
        bus = harness.PrivateBus(cls.folder)
        cls.addClassCleanup(bus.close)
        cls.logind = harness.MockLogind(bus, cls.folder)
        cls.addClassCleanup(cls.logind.close)
        cls.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus.address)

    def from_terminal(self, answer, args=()):
        """Runs run.sh on a pseudo-terminal, typing `answer` at its
        question. Returns what it printed."""
        self.logind.clear()
        pid, fd = pty.fork()
        if pid == 0:
            os.execve('/bin/bash', ['bash', RUN, *args], self.env)
        output = b''
        answered = False
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
            if not answered and b'[y/N]' in output:
                os.write(fd, answer + b'\n')
                answered = True
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, output)
        self.assertTrue(answered, output)
        return output.decode('utf-8', 'replace')

    def test_from_a_terminal_it_reports_and_asks_first(self):
        for answer, args, calls in ((b'', (), harness.NOTHING),
                                    (b'n', ('-h',), harness.NOTHING),
                                    (b'y', (), harness.SLEEP),
                                    (b'y', ('-h',), harness.HIBERNATE)):
            with self.subTest(answer=answer, args=args):
                output = self.from_terminal(answer, args)
                self.assertIn('Decision:', output)
                # The report asks logind what it would do (CanSuspend and
                # the like); only a request counts here.
                requests = [call for call in self.logind.calls()
                            if call[0] not in ('CanSuspend', 'CanHibernate',
                                               'ListInhibitors')]
                self.assertEqual(requests, calls)

    def test_without_a_terminal_it_runs_velmora_directly(self):
        self.logind.clear()
        result = subprocess.run(['bash', RUN], stdin=subprocess.DEVNULL,
                                capture_output=True, env=self.env,
                                timeout=600)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b'Decision:', result.stdout)
        self.assertEqual(self.logind.calls(), harness.SLEEP)


if __name__ == '__main__':
    unittest.main(verbosity=2)
