#!/usr/bin/python3
"""The control of wine_e2e.py's planted DLLs case, judged on this machine
without Wine or a guest: stand-in loaders, real processes, leave the
markers the planted DLLs would leave and end as the loader under Wine may
(by themselves, or killed by a signal as a crash of Wine ends it).

Run with python3 (the standard library only); CTest does this.
"""

import contextlib
import io
import shutil
import subprocess
import tempfile
import unittest

import wine_e2e as driver

BOTH = 'powrprof.dll.DllMain.marker shlwapi.dll.DllMain.marker'
# What Wine's own crash does to the wine process: a signal, as in
# "exit code -11". No core file is left.
CRASH = 'ulimit -c 0; kill -SEGV $$'


class JudgePlantTest(unittest.TestCase):

    def test_the_markers_decide(self):
        table = [
            ('both markers, exit 0', 0, BOTH.split(), driver.PLANT_PROVEN),
            # The failure seen in CI: both markers, then Wine died.
            ('both markers, then SIGSEGV', -11, BOTH.split(),
             driver.PLANT_PROVEN),
            ('both markers, then exit 3', 3, BOTH.split(),
             driver.PLANT_PROVEN),
            ('both markers as the loader spelled the names', 0,
             ['POWRPROF.DLL.DllMain.marker', 'ShlWApi.dll.DllMain.marker'],
             driver.PLANT_PROVEN),
            ('one marker, exit 0', 0, ['shlwapi.dll.DllMain.marker'],
             driver.PLANT_NOT_PICKED_UP),
            ('no marker, exit 3', 3, [], driver.PLANT_NOT_PICKED_UP),
            ('a function called, not loaded alone', 0,
             BOTH.split() + ['powrprof.dll.SetSuspendState.marker'],
             driver.PLANT_NOT_PICKED_UP),
            ('one marker, then SIGSEGV', -11, ['powrprof.dll.DllMain.marker'],
             driver.WINE_CRASHED),
            ('no marker, SIGKILL', -9, [], driver.WINE_CRASHED),
        ]
        for name, returncode, markers, verdict in table:
            with self.subTest(name):
                self.assertEqual(driver.judge_plant(returncode, markers),
                                 verdict)

    def test_exit_status_names_a_crash_of_wine(self):
        self.assertEqual(driver.exit_status(3), 'exit code 3')
        self.assertEqual(driver.exit_status(-11),
                         'killed by SIGSEGV: Wine itself died')


class ProvePlantTest(unittest.TestCase):
    """prove_plant with a stand-in loader: one shell script per run."""

    def prove(self, *runs):
        """Runs prove_plant over `runs`; returns (the Failure or None, the
        number of runs, what it printed)."""
        folder = tempfile.mkdtemp(prefix='velmora-plant-')
        self.addCleanup(shutil.rmtree, folder, True)
        count = [0]

        def run_loader():
            self.assertLess(count[0], len(runs), 'the loader ran once more')
            script = runs[count[0]]
            count[0] += 1
            return subprocess.run(['sh', '-c', script], cwd=folder,
                                  stdin=subprocess.DEVNULL).returncode

        out = io.StringIO()
        failure = None
        with contextlib.redirect_stdout(out):
            try:
                driver.prove_plant(run_loader, folder)
            except driver.Failure as e:
                failure = e
        # Every marker is gone after each run, whatever the outcome.
        self.assertEqual(driver.planted_markers(folder), [])
        return failure, count[0], out.getvalue()

    def test_a_crash_after_both_markers_passes(self):
        failure, runs, out = self.prove(f'touch {BOTH}; {CRASH}')
        self.assertIsNone(failure)
        self.assertEqual(runs, 1)
        self.assertIn('killed by SIGSEGV', out)
        self.assertIn('the markers prove the plant', out)

    def test_a_clean_run_with_both_markers_passes_quietly(self):
        self.assertEqual(self.prove(f'touch {BOTH}'), (None, 1, ''))

    def test_a_missing_marker_fails_without_a_second_run(self):
        for name, script in (
                ('exit 0', 'touch shlwapi.dll.DllMain.marker'),
                ('exit 3', 'touch powrprof.dll.DllMain.marker; exit 3')):
            with self.subTest(name):
                failure, runs, out = self.prove(script, f'touch {BOTH}')
                self.assertIn('not picked up by a bare name', str(failure))
                self.assertEqual(runs, 1)
                self.assertNotIn('retrying', out)

    def test_a_crash_before_the_proof_is_run_again_once(self):
        failure, runs, out = self.prove(CRASH, f'touch {BOTH}')
        self.assertIsNone(failure)
        self.assertEqual(runs, 2)
        self.assertIn('retrying once: Wine crashed running the loader '
                      '(killed by SIGSEGV', out)

    def test_a_second_crash_fails_as_a_crash_of_wine(self):
        one = f'touch powrprof.dll.DllMain.marker; {CRASH}'
        failure, runs, out = self.prove(one, one, f'touch {BOTH}')
        self.assertIn('Wine crashed running the loader twice', str(failure))
        self.assertIn("markers ['powrprof.dll.DllMain.marker']",
                      str(failure))
        self.assertEqual(runs, 2)
        self.assertEqual(out.count('retrying once'), 1)


if __name__ == '__main__':
    unittest.main(verbosity=2)
