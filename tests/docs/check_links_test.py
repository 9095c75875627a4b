#!/usr/bin/env python3
"""The project's documents link only to files and headings that exist
(tests/docs/check_links.py), and the checker finds what it must on small
trees of each kind."""

import contextlib
import io
import os
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_links  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))


class RepositoryLinksTest(unittest.TestCase):
    """The check itself, on this repository's README.md and docs/."""

    def test_no_link_leads_nowhere(self):
        documents = check_links.documents(ROOT)
        self.assertIn('README.md', documents)
        self.assertIn(os.path.join('docs', 'README.md'), documents)
        found = check_links.problems(ROOT)
        self.assertEqual(found, [], '\n' + '\n'.join(found))

    def test_the_index_lists_every_document(self):
        with open(os.path.join(ROOT, 'docs', 'README.md'),
                  encoding='utf-8') as file:
            index = {os.path.normpath(os.path.join('docs', target))
                     for _, target in check_links.links(file.read())}
        for document in check_links.documents(ROOT):
            if document != os.path.join('docs', 'README.md'):
                self.assertIn(document, index,
                              f'docs/README.md does not list {document}')


def tree(files):
    """A temporary folder holding files ({relative path: text})."""
    folder = tempfile.TemporaryDirectory()
    for name, text in files.items():
        path = os.path.join(folder.name, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as file:
            file.write(textwrap.dedent(text))
    return folder


class SlugTest(unittest.TestCase):

    def test_headings_make_the_forges_anchors(self):
        cases = [
            ('The tree', 'the-tree'),
            ("The service's sandbox", 'the-services-sandbox'),
            ('Windows: DLLs come from the system folder only',
             'windows-dlls-come-from-the-system-folder-only'),
            ('`velmora_add_python_suite` and `ctest`',
             'velmora_add_python_suite-and-ctest'),
            ('Performance (1.5×, 2 cores)', 'performance-15-2-cores'),
            ('Übersicht — é', 'übersicht--é'),
            ('A [link](elsewhere.md) in it', 'a-link-in-it'),
            ('Hyphen-ated and  two blanks', 'hyphen-ated-and--two-blanks'),
        ]
        for heading, anchor in cases:
            with self.subTest(heading):
                self.assertEqual(check_links.slug(heading), anchor)

    def test_anchors_of_a_page(self):
        text = textwrap.dedent('''\
            # Title
            ## Part ##
            ## Part
            ## Part
            ####### seven hashes make no heading
            #no blank, no heading
            ```sh
            # a comment in a code block
            ```
              ~~~
              ## indented fence
              ~~~
            <!--
            ## commented out
            -->
            ''')
        self.assertEqual(check_links.anchors(text),
                         {'title', 'part', 'part-1', 'part-2'})


class LinksTest(unittest.TestCase):

    def test_links_are_found_where_they_are(self):
        text = textwrap.dedent('''\
            A [link](a.md) and an ![image](b.png "title").
            A [link whose text
            breaks](c.md#part) across lines; [<wrapped>](<d e.md>).
            `[in a span](no.md)` and <!-- [commented](no.md) -->
            ```
            [in a block](no.md)
            ```
            [in parentheses](f_(x).md) and [empty]() and [brackets [x]](g.md)
            [ref]: h.md
            ''')
        self.assertEqual(list(check_links.links(text)), [
            (1, 'a.md'), (1, 'b.png'), (2, 'c.md#part'), (3, 'd e.md'),
            (8, 'f_(x).md'), (8, ''), (8, 'g.md'), (9, 'h.md')])


class ProblemsTest(unittest.TestCase):
    """Each case: the tree, and the problems expected as (document, line,
    a piece of the reason)."""

    CASES = [
        ('links that lead somewhere', {
            'README.md': '''\
                [doc](docs/a.md), [part](docs/a.md#a-part),
                [here](#top), [folder](docs/), [file](src/main.cc#L10-L12),
                [site](https://example.org/x.md), [mail](mailto:a@b.c),
                [escaped](docs/a%20b.md), [root](/docs/a.md#a-part),
                [query](docs/a.md?plain=1#a-part)
                # Top
                ''',
            'docs/a.md': '# A\n## A part\n[back](../README.md#top)\n',
            'docs/a b.md': '# Blank\n',
            'src/main.cc': 'int main() {}\n',
        }, []),
        ('a missing file', {
            'README.md': 'one\n\n[gone](docs/gone.md)\n',
        }, [('README.md', 3, 'no file docs/gone.md')]),
        ('a missing heading in another page, and in the same page', {
            'README.md': '[a](docs/a.md#moved-away)\n',
            'docs/a.md': '# A\n\nsee [below](#b)\n## C\n',
        }, [('README.md', 1, 'no heading makes #moved-away in docs/a.md'),
            ('docs/a.md', 3, 'no heading makes #b in docs/a.md')]),
        ('a heading that only a code block holds', {
            'README.md': '[a](#usage)\n```\n## Usage\n```\n',
        }, [('README.md', 1, '#usage')]),
        ('a repeated heading makes -1, not -2', {
            'README.md': '# X\n# X\n[one](#x-1) [two](#x-2)\n',
        }, [('README.md', 3, '#x-2')]),
        ('a link out of the repository', {
            'docs/a.md': '[up](../../elsewhere.md)\n',
        }, [('docs/a.md', 1, 'outside the repository')]),
        ('an anchor into a file that has no headings', {
            'README.md': '[x](notes.txt#intro) [y](notes.txt#L3)\n',
            'notes.txt': 'text\n',
        }, [('README.md', 1, 'notes.txt is no Markdown file')]),
        ('an anchor into a folder', {
            'README.md': '[x](docs/#a) [y](src/#b)\n',
            'docs/README.md': '# A\n',
            'src/x.cc': '',
        }, [('README.md', 1, 'folder without a README.md')]),
        ('a missing image and a missing reference target', {
            'docs/a.md': '![shot](shot.png)\n\n[ref]: gone.md#x\n',
        }, [('docs/a.md', 1, 'no file docs/shot.png'),
            ('docs/a.md', 3, 'no file docs/gone.md')]),
        ('documents in subfolders of docs/ are checked; others are not', {
            'README.md': '# R\n',
            'docs/deep/b.md': '[x](../nothing.md)\n',
            'src/notes.md': '[x](nothing.md)\n',
        }, [(os.path.join('docs', 'deep', 'b.md'), 1,
             'no file docs/nothing.md')]),
    ]

    def test_cases(self):
        for name, files, expected in self.CASES:
            with self.subTest(name), tree(files) as root:
                found = check_links.problems(root)
                self.assertEqual(len(found), len(expected), found)
                for problem, (document, line, reason) in zip(found, expected):
                    self.assertTrue(problem.startswith(f'{document}:{line}: '),
                                    problem)
                    self.assertIn(reason, problem)

    def test_no_documents_is_an_error(self):
        with tree({'src/a.cc': ''}) as root:
            with self.assertRaises(FileNotFoundError):
                check_links.problems(root)


class MainTest(unittest.TestCase):

    def run_main(self, root):
        errors = io.StringIO()
        with contextlib.redirect_stderr(errors):
            status = check_links.main(['check_links.py', root])
        return status, errors.getvalue()

    def test_exit_status_and_report(self):
        cases = [
            ('clean', {'README.md': '[a](docs/a.md)\n', 'docs/a.md': ''},
             0, ''),
            ('a dangling link', {'README.md': '# A\n[b](#b)\n'},
             1, 'README.md:2: #b: no heading makes #b in README.md\n'
                '1 links lead nowhere\n'),
            ('nothing to check', {'other.md': ''},
             1, 'no README.md or docs/*.md under'),
        ]
        for name, files, status, report in cases:
            with self.subTest(name), tree(files) as root:
                got_status, got_report = self.run_main(root)
                self.assertEqual(got_status, status)
                if report:
                    self.assertIn(report, got_report)
                else:
                    self.assertEqual(got_report, '')


if __name__ == '__main__':
    unittest.main()
