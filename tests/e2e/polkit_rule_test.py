#!/usr/bin/python3
"""The package's polkit rule, judged by Debian's own polkitd.

In a mount namespace of its own, the test puts the rule alone in polkitd's
rule folders and adds the service's user _velmora to /etc/passwd, starts
polkitd on a private bus and asks it, with pkcheck, which of logind's power
actions a process of _velmora, and one of another user, may take without
a password: _velmora may suspend and hibernate, with or without other
users' sessions, and nothing else (never past a block lock); the other
user gains nothing.

Usage: polkit_rule_test.py RULE_FILE   (as root; needs polkitd, pkcheck,
setpriv and dbus-daemon)
"""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

RULE = ''
POLKITD = '/usr/lib/polkit-1/polkitd'
BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          'system_bus.conf')
RULE_FOLDERS = ('/usr/share/polkit-1/rules.d', '/etc/polkit-1/rules.d')
SERVICE_UID = 64990  # a free system id in the namespace's own passwd
OTHER_UID = 65534    # nobody
STARTUP_SECONDS = 20

GRANTED = {'suspend', 'suspend-multiple-sessions', 'hibernate',
           'hibernate-multiple-sessions'}
ASKED = sorted(GRANTED | {
    'suspend-ignore-inhibit', 'hibernate-ignore-inhibit', 'reboot',
    'power-off', 'inhibit-block-sleep', 'set-wall-message'})


def _bind(source, target):
    subprocess.run(['mount', '--bind', source, target], check=True)


class PolkitRuleTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='velmora-polkit-')
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        # polkitd, as the user polkitd, reaches the bus in here.
        os.chmod(cls.folder, 0o755)
        cls.processes = []
        cls.addClassCleanup(cls.stop_all)
        polkitd_user = pwd.getpwnam('polkitd')
        # The rule alone: none of the machine's own rules may decide.
        rules = os.path.join(cls.folder, 'rules')
        os.mkdir(rules, 0o700)
        shutil.copy(RULE, os.path.join(rules, 'velmora.rules'))
        for path in (rules, os.path.join(rules, 'velmora.rules')):
            os.chown(path, polkitd_user.pw_uid, polkitd_user.pw_gid)
        _bind(rules, RULE_FOLDERS[0])
        empty = os.path.join(cls.folder, 'empty')
        os.mkdir(empty, 0o700)
        os.chown(empty, polkitd_user.pw_uid, polkitd_user.pw_gid)
        _bind(empty, RULE_FOLDERS[1])
        for name, line in (
                ('passwd', f'_velmora:x:{SERVICE_UID}:{SERVICE_UID}::/:'
                           '/usr/sbin/nologin\n'),
                ('group', f'_velmora:x:{SERVICE_UID}:\n')):
            copy = os.path.join(cls.folder, name)
            shutil.copy(f'/etc/{name}', copy)
            with open(copy, 'a') as f:
                f.write(line)
            os.chmod(copy, 0o644)
            _bind(copy, f'/etc/{name}')

        # dbus-daemon prints its address once it accepts connections.
        bus = cls.start([
            'dbus-daemon', '--config-file=' + BUS_CONFIG, '--nofork',
            '--nopidfile', '--print-address=1',
            '--address=unix:path=' + os.path.join(cls.folder, 'bus')],
            stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError('dbus-daemon did not start')
        cls.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
        polkitd = cls.start([POLKITD, '--no-debug'])
        cls.wait_for(cls.polkitd_answers, polkitd, 'polkitd')

    @classmethod
    def start(cls, command, stdout=subprocess.DEVNULL):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                   stdout=stdout, stderr=subprocess.DEVNULL,
                                   env=getattr(cls, 'env', None))
        cls.processes.append(process)
        return process

    @classmethod
    def stop_all(cls):
        for process in reversed(cls.processes):
            process.kill()
            process.wait()
            if process.stdout:
                process.stdout.close()

    @classmethod
    def wait_for(cls, ready, process, name):
        deadline = time.monotonic() + STARTUP_SECONDS
        while not ready():
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f'{name} did not start')
            time.sleep(0.05)

    @classmethod
    def polkitd_answers(cls):
        return subprocess.run(
            ['pkaction', '--action-id', 'org.freedesktop.login1.suspend'],
            env=cls.env, capture_output=True).returncode == 0

    def allowed(self, uid):
        """The actions that a process of `uid` may take without a password."""
        process = self.start(['setpriv', f'--reuid={uid}', f'--regid={uid}',
                              '--clear-groups', 'sleep', '60'])
        try:
            with open(f'/proc/{process.pid}/stat') as f:
                start_time = f.read().rsplit(')', 1)[1].split()[19]
            subject = f'{process.pid},{start_time},{uid}'
            result = set()
            for action in ASKED:
                code = subprocess.run(
                    ['pkcheck', '--action-id',
                     'org.freedesktop.login1.' + action, '--process', subject],
                    env=self.env, capture_output=True).returncode
                # 0: authorized; 1: not; 2: only with a password.
                self.assertIn(code, (0, 1, 2), action)
                if code == 0:
                    result.add(action)
            return result
        finally:
            process.kill()
            process.wait()

    def test_the_service_user_may_sleep_and_hibernate_only(self):
        self.assertEqual(self.allowed(SERVICE_UID), GRANTED)

    def test_another_user_gains_nothing(self):
        self.assertEqual(self.allowed(OTHER_UID), set())


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    RULE = os.path.abspath(sys.argv.pop())
    if os.environ.get('VELMORA_POLKIT_NAMESPACE') != '1':
        # Everything this test mounts is gone with its namespace.
        os.execvpe('unshare', ['unshare', '--mount', '--propagation', 'private',
                               sys.executable, __file__, RULE],
                   dict(os.environ, VELMORA_POLKIT_NAMESPACE='1'))
    unittest.main(verbosity=2)
