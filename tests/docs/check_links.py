#!/usr/bin/env python3
"""Fails when a relative link of the project's documents leads nowhere: to a
file that does not exist, or to an anchor that no heading of its target
makes. Checks README.md and every docs/**/*.md under ROOT (by default the
repository that holds this file), so that a section moved from one page to
another cannot leave a link behind.

Usage: check_links.py [ROOT]

Links with a scheme (https:, mailto:) are not followed: the tests run
without a network. Anchors are made from headings as the forge makes them:
the heading's text in lower case, every character but letters, digits,
blanks, hyphens and underscores dropped, each blank a hyphen, and -1, -2,
... after a repeated heading. Code blocks, code spans and HTML comments hold
no links and make no headings. Standard library only."""

import os
import re
import sys
import urllib.parse

FENCE = re.compile(r'^ *(`{3,}|~{3,})')
ATX_HEADING = re.compile(
    r'^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$')
CODE_SPAN = re.compile(r'(`+)(?!`)(.*?[^`])\1(?!`)', re.DOTALL)
HTML_COMMENT = re.compile(r'<!--.*?-->', re.DOTALL)
# [text](target "title") and ![alt](target); the text may hold one level of
# brackets and break across lines, the target may be <wrapped> or hold one
# level of balanced parentheses.
INLINE_LINK = re.compile(
    r'!?\[(?:[^\[\]\\]|\\.|\[[^\[\]]*\])*\]'
    r'\(\s*(<[^<>\n]*>|(?:[^\s()\\]|\\.|\([^\s()]*\))*)'
    r'(?:\s+(?:"[^"]*"|\'[^\']*\'|\([^()]*\)))?\s*\)')
REFERENCE = re.compile(r'^ {0,3}\[[^\]\n]+\]:[ \t]*(<[^<>\n]*>|\S+)',
                       re.MULTILINE)
SCHEME = re.compile(r'^[A-Za-z][A-Za-z0-9+.-]*:')
LINE_ANCHOR = re.compile(r'^L\d+(?:-L\d+)?$')


def blank(match):
    """The matched text as blanks, its line breaks kept, so that offsets and
    line numbers stay as they were."""
    return re.sub(r'[^\n]', ' ', match.group(0))


def without_fences(text):
    """The text with every fenced code block blanked out."""
    lines = text.split('\n')
    fence = None
    for number, line in enumerate(lines):
        opening = FENCE.match(line)
        if fence is None:
            if opening:
                fence = opening.group(1)
                lines[number] = ''
        else:
            if (opening and opening.group(1)[0] == fence[0] and
                    len(opening.group(1)) >= len(fence) and
                    not line.strip().strip(fence[0])):
                fence = None
            lines[number] = ''
    return '\n'.join(lines)


def prose(text):
    """The text with code blocks, code spans and HTML comments blanked."""
    text = HTML_COMMENT.sub(blank, without_fences(text))
    return CODE_SPAN.sub(blank, text)


def slug(heading):
    """The anchor the forge makes of a heading's text (before repeats)."""
    text = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', heading)
    text = re.sub(r'<[^>]*>', '', text).strip().lower()
    kept = ''.join(c for c in text if c.isalnum() or c in ' -_')
    return kept.replace(' ', '-')


def anchors(text):
    """Every anchor the headings of a Markdown text make."""
    found = set()
    seen = {}
    text = HTML_COMMENT.sub(blank, without_fences(text))
    for line in text.split('\n'):
        heading = ATX_HEADING.match(line)
        if not heading:
            continue
        base = slug(heading.group(2) or '')
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f'{base}-{count}')
    return found


def links(text):
    """(line number, target) of every link of a Markdown text."""
    text = prose(text)
    for pattern in (INLINE_LINK, REFERENCE):
        for match in pattern.finditer(text):
            target = match.group(1)
            if target.startswith('<') and target.endswith('>'):
                target = target[1:-1]
            yield text.count('\n', 0, match.start()) + 1, target


def documents(root):
    """README.md and docs/**/*.md under root, relative to it, sorted."""
    found = []
    if os.path.isfile(os.path.join(root, 'README.md')):
        found.append('README.md')
    for folder, subfolders, files in os.walk(os.path.join(root, 'docs')):
        subfolders.sort()
        for name in sorted(files):
            if name.endswith('.md'):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


class Anchors:
    """The anchors of each Markdown file, read once."""

    def __init__(self):
        self.cache = {}

    def of(self, path):
        if path not in self.cache:
            with open(path, encoding='utf-8') as file:
                self.cache[path] = anchors(file.read())
        return self.cache[path]


def target_problem(root, document, target, known):
    """Why a link of document (relative to root) to target leads nowhere,
    or None when it leads somewhere."""
    if SCHEME.match(target) or target.startswith('//'):
        return None
    path, _, anchor = target.partition('#')
    path = urllib.parse.unquote(path.partition('?')[0])
    root = os.path.realpath(root)
    if not path:
        file = os.path.join(root, document)
    elif path.startswith('/'):
        file = os.path.join(root, path.lstrip('/'))
    else:
        file = os.path.join(root, os.path.dirname(document), path)
    file = os.path.normpath(file)
    shown = os.path.relpath(file, root)
    if not (file == root or file.startswith(root + os.sep)):
        return f'{shown} is outside the repository'
    if not os.path.exists(file):
        return f'no file {shown}'
    if not anchor:
        return None
    if os.path.isdir(file):
        file = os.path.join(file, 'README.md')
        shown = os.path.relpath(file, root)
        if not os.path.isfile(file):
            return 'an anchor into a folder without a README.md'
    if not file.endswith('.md'):
        if LINE_ANCHOR.match(anchor):
            return None
        return f'{shown} is no Markdown file, so it has no heading {anchor}'
    if urllib.parse.unquote(anchor) not in known.of(file):
        return f'no heading makes #{anchor} in {shown}'
    return None


def problems(root):
    """'document:line: target: why' for every link under root that leads
    nowhere; raises FileNotFoundError when there is no document to check."""
    names = documents(root)
    if not names:
        raise FileNotFoundError(f'no README.md or docs/*.md under {root}')
    known = Anchors()
    found = []
    for name in names:
        with open(os.path.join(root, name), encoding='utf-8') as file:
            text = file.read()
        for line, target in links(text):
            why = target_problem(root, name, target, known)
            if why:
                found.append(f'{name}:{line}: {target}: {why}')
    return found


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.join(here, '..', '..')
    try:
        found = problems(root)
    except FileNotFoundError as error:
        print(error, file=sys.stderr)
        return 1
    for problem in found:
        print(problem, file=sys.stderr)
    if found:
        print(f'{len(found)} links lead nowhere', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
