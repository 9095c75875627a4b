"""What every case of the lab shares: the run's settings, a guest per test
class, and a test result that shows the guest's console and journal with
each failure and the time of every boot and case at the end."""

import sys
import time
import traceback
import unittest

from lab.machine import Machine

# Filled in by run.py before the cases load.
settings = {}
# (what, seconds), in order, for the summary.
timings = []


def timed(what, seconds):
    timings.append((what, seconds))
    print(f'[time] {what}: {seconds:.1f} s', file=sys.stderr, flush=True)


def diagnostics(machine, lines=60):
    """The guest's console and the end of its journal, for a failure."""
    if machine is None:
        return ''
    journal = '(the guest is not running)'
    if machine.proc and machine.proc.poll() is None and machine.agent:
        journal = machine.journal('-n', str(lines * 2))
    return (f'\n===== {machine.name}: console (last {lines} lines) =====\n'
            f'{machine.console_tail(lines)}\n'
            f'===== {machine.name}: journal (end) =====\n{journal}\n'
            f'===== (every console log, and QEMU\'s, in {machine.folder})\n')


class GuestCase(unittest.TestCase):
    """A test class whose cases share one guest, booted once."""

    machine = None
    name = 'guest'

    @classmethod
    def boot(cls):
        cls.machine = Machine(settings['image'], settings['payload'],
                              settings['work'], cls.name,
                              boot_limit=settings['boot_limit'])
        seconds = cls.machine.start()
        timed(f'{cls.name}: boot {cls.machine.boots} to the agent', seconds)

    @classmethod
    def setUpClass(cls):
        started = time.monotonic()
        try:
            cls.boot()
            cls.prepare()
        except BaseException:
            # unittest reports this without the guest; show it here.
            print(traceback.format_exc() + diagnostics(cls.machine),
                  file=sys.stderr, flush=True)
            cls.tearDownClass()
            raise
        timed(f'{cls.name}: set-up', time.monotonic() - started)

    @classmethod
    def prepare(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        if cls.machine:
            cls.machine.stop()


class LabResult(unittest.TextTestResult):
    """Adds the guest's console and journal to each failure, and times the
    cases."""

    def startTest(self, test):
        self._started = time.monotonic()
        super().startTest(test)

    def stopTest(self, test):
        super().stopTest(test)
        timings.append((test.id().split('.', 1)[-1],
                        time.monotonic() - self._started))

    def _with_guest(self, test, err):
        machine = getattr(test, 'machine', None)
        if machine is not None:
            self.stream.write(diagnostics(machine))
            self.stream.flush()

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._with_guest(test, err)

    def addError(self, test, err):
        super().addError(test, err)
        self._with_guest(test, err)

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            self._with_guest(test, err)


def summary():
    lines = ['', 'Times:']
    for what, seconds in timings:
        lines.append(f'  {seconds:7.1f} s  {what}')
    return '\n'.join(lines)
