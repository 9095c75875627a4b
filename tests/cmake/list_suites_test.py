#!/usr/bin/env python3
"""What tests/cmake/list_suites.py registers, on small files of each kind."""

import ast
import os
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import list_suites  # noqa: E402


def classes(source):
    return list_suites.test_classes(ast.parse(textwrap.dedent(source)))


class ListSuitesTest(unittest.TestCase):

    def test_classes(self):
        cases = [
            ('a TestCase with tests',
             '''
             import unittest
             class ATest(unittest.TestCase):
                 def test_a(self): pass
             ''', ['ATest']),
            ('a base without tests is no suite; its subclasses are',
             '''
             class Base(unittest.TestCase):
                 def setUp(self): pass
             class ATest(Base):
                 def test_a(self): pass
             class BTest(Base):
                 def test_b(self): pass
             ''', ['ATest', 'BTest']),
            ('tests inherited from a base in the same file',
             '''
             class ATest(unittest.TestCase):
                 def test_a(self): pass
             class BTest(ATest):
                 flavour = 2
             ''', ['ATest', 'BTest']),
            ('a base from another module',
             '''
             import harness
             from other import Base
             class ATest(harness.Case):
                 def test_a(self): pass
             class BTest(Base):
                 def test_b(self): pass
             ''', ['ATest', 'BTest']),
            ('a class without bases is no TestCase',
             '''
             class Helper:
                 def test_looking(self): pass
             class Mixin(Helper):
                 pass
             ''', []),
            ('nested classes and functions are not suites',
             '''
             def test_free(): pass
             def make():
                 class Inner(unittest.TestCase):
                     def test_a(self): pass
             ''', []),
        ]
        for name, source, expected in cases:
            with self.subTest(name):
                self.assertEqual(classes(source), expected)

    def test_cases(self):
        tree = ast.parse(textwrap.dedent('''
            def case_first(wine, args): pass
            def helper(): pass
            def case_(): pass
            def case_second(wine, args): pass
            '''))
        self.assertEqual(list_suites.cases(tree), ['first', 'second'])


if __name__ == '__main__':
    unittest.main(verbosity=2)
