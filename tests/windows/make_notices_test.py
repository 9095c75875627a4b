#!/usr/bin/env python3
"""Tests of dist/windows/make_notices.py on small copyright files.

    make_notices_test.py

The notices must keep every paragraph of the linked parts of mingw-w64 and
the text of every licence those name, leave out the parts not linked, and
refuse to write notices with a licence text or the exception missing.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                '..', '..', 'dist', 'windows'))
import make_notices  # noqa: E402

DEP5 = """\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: mingw-w64

Files: *
Copyright: the mingw-w64 project
License: ZPL-2.1
 Keep the ZPL notice.

Files: mingw-w64-crt/gdtoa/*
Copyright: Lucent Technologies
License: Lucent
 Keep the Lucent notice.
 .
 Second paragraph of it.

Files: mingw-w64-crt/misc/getopt.c
Copyright: The NetBSD Foundation
License: BSD-2-clause-NetBSD and ISC

Files: mingw-w64-crt/profile/gcrt0.c
Copyright: Red Hat
License: Cygwin
 Profiling only: not linked.

Files: mingw-w64-headers/include/d3d9.h
       mingw-w64-crt/testcases/tstmainc.c
Copyright: Jason Edmeades
License: LGPL-2.1+

Files: mingw-w64-libraries/winpthreads/*
Copyright: mingw-w64 project
License: expat

Files: mingw-w64-libraries/winpthreads/tests_pthread/*
Copyright: Pthreads-win32 contributors
License: LGPL-2+

License: BSD-2-clause-NetBSD
 The NetBSD text.

License: ISC
 The ISC text.

License: expat
 The expat text.

License: LGPL-2.1+
 Not named by any linked part.
"""

GCC = """\
The following runtime libraries are licensed under the exception.

GCC RUNTIME LIBRARY EXCEPTION

Version 3.1, 31 March 2009

2. No Weakening of GCC Copyleft.

The availability of this Exception does not imply any general
presumption that third-party software is unaffected by the copyleft
requirements of the license of GCC.


libquadmath/*.[hc]:
"""

HEADER = """\
#define PCRE2_MAJOR           10
#define PCRE2_MINOR           42
#define PCRE2_DATE            2022-12-11
"""


class MingwNoticesTest(unittest.TestCase):
    def test_keeps_the_linked_parts_and_the_licences_they_name(self):
        text = make_notices.mingw_notices(DEP5)
        for kept in ('Upstream-Name: mingw-w64', 'Keep the ZPL notice.',
                     'Files: mingw-w64-crt/gdtoa/*',
                     ' Keep the Lucent notice.\n .\n Second paragraph of it.',
                     'Files: mingw-w64-crt/misc/getopt.c',
                     'Files: mingw-w64-libraries/winpthreads/*',
                     'The NetBSD text.', 'The ISC text.', 'The expat text.'):
            with self.subTest(kept=kept):
                self.assertIn(kept, text)
        for left_out in ('gcrt0', 'Profiling only', 'd3d9.h', 'tests_pthread',
                         'Not named by any linked part.'):
            with self.subTest(left_out=left_out):
                self.assertNotIn(left_out, text)

    def test_a_named_licence_without_its_text_is_an_error(self):
        without_isc = DEP5.replace('License: ISC\n The ISC text.\n\n', '')
        with self.assertRaisesRegex(make_notices.NoticeError, 'ISC'):
            make_notices.mingw_notices(without_isc)

    def test_a_file_without_the_runtime_is_an_error(self):
        with self.assertRaises(make_notices.NoticeError):
            make_notices.mingw_notices(
                'Files: mingw-w64-tools/gendef/*\nLicense: GPL-3+\n')


class NoticesTest(unittest.TestCase):
    def notices(self, gcc=GCC, header=HEADER):
        return make_notices.make_notices(
            'PCRE2 LICENCE\n-------------\nThe PCRE2 text.\n', header, DEP5,
            'mingw-w64-i686-dev 10.0.0-3', gcc,
            'g++-mingw-w64-i686-posix 12.2.0-14+deb12u1')

    def test_every_part_with_its_version(self):
        text = self.notices()
        for part in ('1. PCRE2 10.42 (2022-12-11)', 'The PCRE2 text.',
                     '2. The MinGW-w64 runtime 10.0.0 and winpthreads',
                     'mingw-w64-i686-dev 10.0.0-3', 'The expat text.',
                     '3. The runtime libraries of GCC 12.2.0',
                     'GCC RUNTIME LIBRARY EXCEPTION\n\nVersion 3.1',
                     'requirements of the license of GCC.\n'):
            with self.subTest(part=part):
                self.assertIn(part, text)
        self.assertNotIn('libquadmath', text)

    def test_missing_exception_or_version_is_an_error(self):
        for name, arguments in (
                ('no exception', {'gcc': 'GPL-3 only\n'}),
                ('exception cut short', {'gcc': GCC.split('2. No')[0]}),
                ('no PCRE2 version', {'header': '#define PCRE2_MAJOR 10\n'})):
            with self.subTest(name=name):
                with self.assertRaises(make_notices.NoticeError):
                    self.notices(**arguments)


if __name__ == '__main__':
    unittest.main()
