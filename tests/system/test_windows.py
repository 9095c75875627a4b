"""The shipped 32-bit Velmora.exe and velmora-check.exe, taken from the
release zip, under 32-bit Wine in the guest (this machine's kernel runs no
32-bit programs; the guest's does).

The cases are the Windows end-to-end cases of tests/windows/wine_e2e.py,
run by that driver inside the guest with Debian's 32-bit Wine; the power
request is read from Wine's trace ("SetSuspendState (h, f, w) stub!").
"""

import time
import unittest

from lab import case

WORK = '/root/wine-test'
UNPACKED = '/root/velmora-zip'
DRIVER = '/lab/windows/wine_e2e.py'


class WindowsGuest(case.GuestCase):
    name = 'windows'

    @classmethod
    def prepare(cls):
        m = cls.machine
        m.run(['python3', '-m', 'zipfile', '-e', case.settings['zip'],
               UNPACKED])
        cls.driver = [
            'python3', DRIVER, '--wine', '/usr/lib/wine/wine',
            '--wineserver', '/usr/lib/wine/wineserver32', '--work', WORK,
            '--exe', f'{UNPACKED}/Velmora.exe',
            '--check', f'{UNPACKED}/velmora-check.exe',
            '--example-ini', f'{UNPACKED}/Velmora.ini',
            '--sleeper', '/lab/windows/sleeper.exe',
            '--planted-dll', '/lab/windows/planted.dll']
        started = time.monotonic()
        cls.drive('setup', timeout=900)
        case.timed('windows: 32-bit Wine prefix', time.monotonic() - started)

    @classmethod
    def drive(cls, *action, timeout=600):
        result = cls.machine.run(cls.driver + list(action), timeout=timeout,
                                 check=False, env=ENV)
        print('\n' + '\n'.join('    ' + l for l in result.out.splitlines()),
              end=' ', flush=True)
        if result.rc != 0:
            raise AssertionError(f'{" ".join(action)}:\n{result!r}')
        return result.out

    @classmethod
    def tearDownClass(cls):
        if cls.machine and cls.machine.proc:
            cls.machine.run(cls.driver + ['cleanup'], timeout=120,
                            check=False, env=ENV)
        super().tearDownClass()

    def test_prefix_is_32_bit(self):
        # Only 32-bit Wine is in the guest, and the prefix says so.
        system = self.machine.run(['grep', '-m1', '^#arch=',
                                   f'{WORK}/prefix/system.reg']).out
        self.assertEqual(system.strip(), '#arch=win32')

    def test_no_configuration(self):
        self.assertIn('no Velmora.ini: SetSuspendState(0, 0, 0)',
                      self.drive('case', 'no_configuration'))

    def test_command_line(self):
        self.assertIn('-h: SetSuspendState(1, 0, 0)',
                      self.drive('case', 'command_line'))

    def test_listed_program_running(self):
        self.assertIn('wildcard filter, its program running: no request',
                      self.drive('case', 'listed_program_running'))

    def test_own_process(self):
        self.drive('case', 'own_process')

    def test_encodings(self):
        out = self.drive('case', 'encodings')
        for encoding in ('UTF-16 LE', 'UTF-16 BE', 'UTF-8', 'ANSI'):
            self.assertIn(f'ok: {encoding}', out)

    def test_shipped_example(self):
        self.drive('case', 'shipped_example')

    def test_planted_dlls(self):
        self.assertIn('velmora-check.exe: no planted DLL loaded',
                      self.drive('case', 'planted_dlls'))


# Wine's own choice of code page follows the locale: C.UTF-8 gives the
# Windows ANSI code page 1252, as on the host.
ENV = {'WINEARCH': 'win32', 'LANG': 'C.UTF-8'}

if __name__ == '__main__':
    unittest.main()
