#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt for the Windows package.

Usage: make_notices.py --out FILE
           --pcre2-licence LICENCE --pcre2-header pcre2.h
           --mingw-copyright FILE --mingw-package "NAME VERSION"
           --gcc-copyright FILE --gcc-package "NAME VERSION"

Velmora.exe and velmora-check.exe are linked statically: they contain PCRE2,
MinGW-w64's runtime (start-up code, libmingwex, the import libraries) and
winpthreads, and GCC's runtime libraries (libgcc, libstdc++). The notices
are taken from the licence files of the versions the build links, so that
they never fall behind an upgrade of the toolchain:

- PCRE2: the LICENCE file of the source tree built, and its version from the
  pcre2.h the build generated.
- MinGW-w64: Debian's machine-readable copyright file of the package that
  holds the runtime libraries. Only the paragraphs for the parts linked in
  (mingw-w64-crt and winpthreads, less their tests and the profiling
  support, which only -pg links) are kept, with the texts of the licences
  they name.
- GCC: the runtime libraries are under the GPL with the GCC Runtime Library
  Exception, which asks for no notice; the exception's text is copied from
  the GCC package's copyright file all the same.

The file has Windows line ends, like README.txt. Only the standard library
is used, and the output depends on nothing but the inputs.
"""

import argparse
import re
import sys
import textwrap

# The parts of mingw-w64 that the executables link, as Debian's copyright
# file names its source paths.
MINGW_LINKED = ('mingw-w64-crt/', 'mingw-w64-libraries/winpthreads/')
MINGW_NOT_LINKED = ('mingw-w64-crt/testcases/', 'mingw-w64-crt/profile/',
                    'mingw-w64-libraries/winpthreads/tests_pthread/')

EXCEPTION_FIRST = 'GCC RUNTIME LIBRARY EXCEPTION'
EXCEPTION_LAST = 'requirements of the license of GCC.'


class NoticeError(Exception):
    pass


def parse_deb822(text):
    """The paragraphs of a Debian control-style file, each a list of
    (field, value, raw lines) in file order; `value` keeps its continuation
    lines, without their leading blank."""
    paragraphs, current = [], []
    for line in text.splitlines():
        if not line.strip():
            if current:
                paragraphs.append(current)
            current = []
        elif line[0] in ' \t':
            if not current:
                raise NoticeError(f'continuation line outside a field: {line!r}')
            field, value, raw = current[-1]
            current[-1] = (field, value + '\n' + line[1:], raw + [line])
        else:
            field, sep, value = line.partition(':')
            if not sep:
                raise NoticeError(f'not a field: {line!r}')
            current.append((field, value.strip(), [line]))
    if current:
        paragraphs.append(current)
    return paragraphs


def field(paragraph, name):
    for key, value, _ in paragraph:
        if key.lower() == name.lower():
            return value
    return None


def licence_names(value):
    """The licence names of a License field's first line: "A and B",
    "A or B" and "A, B" name each of A and B."""
    first = value.split('\n', 1)[0]
    return [n for n in re.split(r'\s*(?:,|\band\b|\bor\b)\s*', first) if n]


def linked(pattern):
    if pattern == '*':
        return True
    return (pattern.startswith(MINGW_LINKED) and
            not pattern.startswith(MINGW_NOT_LINKED))


def mingw_notices(copyright_text):
    """The paragraphs of a DEP-5 copyright file that concern the linked
    parts of mingw-w64, followed by the licence texts they name but do not
    carry, all as they stand in the file."""
    paragraphs = parse_deb822(copyright_text)
    texts = {}
    for paragraph in paragraphs:
        value = field(paragraph, 'License')
        if value and '\n' in value:
            texts.setdefault(value.split('\n', 1)[0].strip(), paragraph)

    kept, needed = [], []
    for paragraph in paragraphs:
        if field(paragraph, 'Format') is not None:
            kept.append(paragraph)
            continue
        files = field(paragraph, 'Files')
        if files is None or not any(linked(p) for p in files.split()):
            continue
        kept.append(paragraph)
        value = field(paragraph, 'License') or ''
        if '\n' in value:
            continue  # its text is right here
        for name in licence_names(value):
            if name not in needed:
                needed.append(name)
    if len(kept) < 2:
        raise NoticeError('no paragraph for the MinGW-w64 runtime found')
    missing = [name for name in needed if name not in texts]
    if missing:
        raise NoticeError(f'no text for the licences {missing}')
    kept += [texts[name] for name in needed if texts[name] not in kept]
    return '\n\n'.join('\n'.join(line for _, _, raw in paragraph
                                 for line in raw)
                       for paragraph in kept)


def gcc_exception(copyright_text):
    """The GCC Runtime Library Exception, as the GCC copyright file has it."""
    lines = copyright_text.splitlines()
    try:
        first = next(i for i, line in enumerate(lines)
                     if line.strip() == EXCEPTION_FIRST)
        last = next(i for i in range(first, len(lines))
                    if lines[i].strip().endswith(EXCEPTION_LAST))
    except StopIteration:
        raise NoticeError('the GCC Runtime Library Exception was not found')
    return '\n'.join(line.rstrip() for line in lines[first:last + 1])


def pcre2_version(header_text):
    values = dict(re.findall(r'^#define\s+PCRE2_(MAJOR|MINOR|DATE)\s+(\S+)',
                             header_text, re.MULTILINE))
    if set(values) != {'MAJOR', 'MINOR', 'DATE'}:
        raise NoticeError('no PCRE2 version in the header')
    return f"{values['MAJOR']}.{values['MINOR']} ({values['DATE']})"


def upstream(version):
    """A Debian version without its epoch and Debian revision."""
    return version.split(':', 1)[-1].split('-', 1)[0]


def heading(text):
    return f'{text}\n{"=" * len(text)}'


def prose(*paragraphs):
    return '\n\n'.join(textwrap.fill(p, width=72) for p in paragraphs)


def make_notices(pcre2_licence, pcre2_header, mingw_copyright, mingw_package,
                 gcc_copyright, gcc_package):
    pcre2 = pcre2_version(pcre2_header)
    mingw_name, mingw_version = mingw_package.split()
    gcc_name, gcc_version = gcc_package.split()
    mingw = f'The MinGW-w64 runtime {upstream(mingw_version)}'
    gcc = f'The runtime libraries of GCC {upstream(gcc_version)}'
    sections = [
        (heading('Third-party notices') + '\n\n' + prose(
            'Velmora.exe and velmora-check.exe contain code from the '
            'projects below, linked into them when they were built. Their '
            'licences and notices follow. Velmora itself is released under '
            'the MIT licence (LICENSE.txt).') + '\n\n' +
         f'  1. PCRE2 {pcre2}, the regular-expression engine\n'
         f'  2. {mingw} and its winpthreads library\n'
         f'  3. {gcc} (libgcc, libstdc++)'),
        heading(f'1. PCRE2 {pcre2}') + '\n\n' + pcre2_licence.strip('\n'),
        (heading(f'2. {mingw} and winpthreads') + '\n\n' + prose(
            'The start-up code, the support libraries (libmingw32, '
            'libmingwex), the import libraries of KERNEL32 and msvcrt, and '
            'winpthreads, from mingw-w64 as Debian packages it '
            f'({mingw_name} {mingw_version}). Below are the paragraphs of '
            "Debian's statement of its copyright that cover these parts, "
            'followed by the licences they name.') + '\n\n' +
         mingw_notices(mingw_copyright)),
        (heading(f'3. {gcc}') + '\n\n' + prose(
            'libgcc and libstdc++, from GCC as Debian packages it for '
            f'MinGW-w64 ({gcc_name} {gcc_version}). They are licensed under '
            'the GNU General Public License, version 3, with the GCC Runtime '
            'Library Exception, version 3.1. The exception lets programs '
            'compiled by GCC be distributed on terms of their own, with no '
            'notice required for the runtime code they contain; its text is '
            'given here all the same.') + '\n\n' +
         gcc_exception(gcc_copyright)),
    ]
    return '\n\n\n'.join(sections) + '\n'


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out', required=True)
    parser.add_argument('--pcre2-licence', required=True)
    parser.add_argument('--pcre2-header', required=True)
    parser.add_argument('--mingw-copyright', required=True)
    parser.add_argument('--mingw-package', required=True)
    parser.add_argument('--gcc-copyright', required=True)
    parser.add_argument('--gcc-package', required=True)
    args = parser.parse_args()

    def read(path):
        with open(path, encoding='utf-8') as f:
            return f.read()

    try:
        text = make_notices(read(args.pcre2_licence),
                            read(args.pcre2_header),
                            read(args.mingw_copyright), args.mingw_package,
                            read(args.gcc_copyright), args.gcc_package)
    except (NoticeError, OSError, ValueError) as error:
        print(f'make_notices: {error}', file=sys.stderr)
        return 1
    data = text.replace('\n', '\r\n').encode('utf-8')
    # Notepad before Windows 10 reads UTF-8 without its mark as ANSI.
    if not data.isascii():
        data = b'\xef\xbb\xbf' + data
    with open(args.out, 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main())
