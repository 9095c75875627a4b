#!/usr/bin/python3
"""Hostile files named Velmora.ini, and the process scan under churn, through
the real Linux velmora against the mock logind of harness.py.

Run with Debian's python3 and the same VELMORA_BIN and VELMORA_SLEEPER as
the other Linux suites; CTest does this. Timings are printed for the README,
never asserted.
"""

import os
import subprocess
import sys
import threading
import time
import unittest

import harness as e2e

MAX_CONFIG_BYTES = 16_777_215
GIB = 1 << 30


def _filled(head, tail, size):
    """`head`, a comment line padding it out, and `tail`: exactly `size`
    bytes of UTF-8 without a signature."""
    head, tail = head.encode(), tail.encode()
    padding = size - len(head) - len(tail) - 2
    assert padding >= 0
    return head + b'#' + b'x' * padding + b'\n' + tail


class HostileFileTest(e2e.VelmoraTestCase):
    """Velmora.ini is something no one should put there. Velmora must still
    end at once, quietly, with exit 0. Something there that is no readable
    file (a folder, a FIFO, a device) makes no request; nothing there (a
    dangling link) means no filters, and so does a file outside the size
    limits, which is read by the format's rule to no text."""

    def run_with(self, make):
        """Installs velmora in a fresh folder, lets `make(folder, ini)` put
        something at Velmora.ini, runs once; returns (calls, seconds)."""
        with self.case_folder() as folder:
            self.logind.clear()
            binary = self.install(os.path.join(folder, 'bin'))
            make(folder, os.path.join(folder, 'bin', 'Velmora.ini'))
            start = time.monotonic()
            calls = self.run_velmora(binary)
            return calls, time.monotonic() - start

    def check(self, name, make, expected):
        with self.subTest(name):
            calls, seconds = self.run_with(make)
            print(f'  {name}: {seconds * 1000:.0f} ms', file=sys.stderr)
            self.assertEqual(calls, expected)

    def test_files_that_are_not_read(self):
        # Each holds, or points at, a filter that would veto every run if it
        # were read: velmora's own path.
        def veto_text(folder):
            return f'[filters]\n{folder}/bin/velmora\n'.encode()

        def directory(folder, ini):
            os.mkdir(ini)

        def dangling_link(folder, ini):
            os.symlink(os.path.join(folder, 'gone.ini'), ini)

        def fifo(folder, ini):
            os.mkfifo(ini)

        def device(folder, ini):
            os.symlink('/dev/zero', ini)

        def sparse(extra):
            def make(folder, ini):
                # 4 GiB and more, mostly holes: cheap to make, and its size
                # cut to 32 bits would look acceptable.
                with open(ini, 'wb') as f:
                    f.write(veto_text(folder))
                    f.truncate(4 * GIB + extra)
            return make

        def one_byte_too_many(folder, ini):
            with open(ini, 'wb') as f:
                f.write(_filled('[filters]\n', f'{folder}/bin/velmora\n',
                                MAX_CONFIG_BYTES + 1))

        self.check('a directory', directory, e2e.NOTHING)
        self.check('a dangling link', dangling_link, e2e.SLEEP)
        self.check('a FIFO with no writer', fifo, e2e.NOTHING)
        self.check('a link to /dev/zero', device, e2e.NOTHING)
        self.check('a sparse file of 4 GiB', sparse(0), e2e.SLEEP)
        self.check('a sparse file of 4 GiB + 16 bytes', sparse(16), e2e.SLEEP)
        self.check('16,777,216 bytes', one_byte_too_many, e2e.SLEEP)

    def test_largest_file_is_read_to_its_end(self):
        def largest(folder, ini):
            with open(ini, 'wb') as f:
                f.write(_filled('[filters]\n', f'{folder}/bin/velmora\n',
                                MAX_CONFIG_BYTES))
            self.assertEqual(os.path.getsize(ini), MAX_CONFIG_BYTES)

        self.check('16,777,215 bytes, the filter on the last line', largest,
                   e2e.NOTHING)

    def test_a_link_to_an_acceptable_file_is_followed(self):
        def link(folder, ini):
            target = os.path.join(folder, 'elsewhere.ini')
            with open(target, 'w') as f:
                f.write(f'[filters]\n{folder}/bin/velmora\n')
            os.symlink(target, ini)

        self.check('a link to a configuration', link, e2e.NOTHING)


class ProcessChurnTest(e2e.VelmoraTestCase):
    """Processes start and end while velmora lists them. A process that is
    gone by the time it is opened is skipped; the walk goes on, so a listed
    program that keeps running vetoes every single run."""

    RUNS = 40

    def test_listed_program_vetoes_through_churn(self):
        with self.case_folder() as folder:
            churn = os.path.join(folder, 'churn', 'short')
            os.makedirs(os.path.dirname(churn))
            with open(churn, 'w') as f:
                f.write('#!/bin/sh\n')
            os.chmod(churn, 0o755)
            stop = threading.Event()

            def churn_forever():
                # Short-lived processes, started and reaped as fast as the
                # machine allows.
                while not stop.is_set():
                    subprocess.run([churn], stdin=subprocess.DEVNULL)

            churners = [threading.Thread(target=churn_forever)
                        for _ in range(3)]
            for thread in churners:
                thread.start()
            try:
                # Started after the churn: its identifier comes after many
                # that vanish between the listing and the open.
                time.sleep(0.2)
                self.start(os.path.join(folder, 'apps', 'player'))
                binary = self.install(
                    os.path.join(folder, 'bin'),
                    f'[filters]\n{folder}/apps/player\n')
                for _ in range(self.RUNS):
                    self.assertEqual(self.run_velmora(binary), e2e.NOTHING)
                # Without the listed program, churn alone never vetoes.
                os.remove(os.path.join(folder, 'bin', 'Velmora.ini'))
                with open(os.path.join(folder, 'bin', 'Velmora.ini'), 'w') as f:
                    f.write(f'[filters]\n{folder}/apps/nobody\n')
                self.logind.clear()
                self.assertEqual(self.run_velmora(binary), e2e.SLEEP)
            finally:
                stop.set()
                for thread in churners:
                    thread.join()


if __name__ == '__main__':
    unittest.main(verbosity=2)
