#!/usr/bin/env python3
"""Lists the tests a Python test file holds, for CTest to run one by one.

    list_suites.py classes FILE   its unittest.TestCase classes with tests
    list_suites.py cases FILE     its cases: top-level functions case_NAME

Prints the names, in the order the file defines them, as a CMake list (one
string, ";" between names). The file is read, never imported: CMake runs
this at configure time, where the suites' own imports (dbus, ...) need not
be present.

A class counts when it, or a base class defined in the same file, has a
method whose name starts with "test", and its bases lead out of the file
(to unittest.TestCase, or to a test case another file defines). A class
whose tests all come from another file is not seen: give it one of its own.
"""

import ast
import sys


def top_level(tree, kind):
    return [node for node in tree.body if isinstance(node, kind)]


def base_name(base):
    """The local name a base class expression refers to, if it is one."""
    return base.id if isinstance(base, ast.Name) else None


def test_classes(tree):
    classes = {node.name: node for node in top_level(tree, ast.ClassDef)}

    def has_tests(node, seen=()):
        if node.name in seen:
            return False
        own = any(isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef))
                  and item.name.startswith('test') for item in node.body)
        return own or any(has_tests(classes[name], seen + (node.name,))
                          for name in map(base_name, node.bases)
                          if name in classes)

    def leads_out(node, seen=()):
        if node.name in seen:
            return False
        for base in node.bases:
            name = base_name(base)
            if name not in classes:
                return True
            if leads_out(classes[name], seen + (node.name,)):
                return True
        return False

    return [node.name for node in classes.values()
            if has_tests(node) and leads_out(node)]


def cases(tree):
    return [node.name[len('case_'):]
            for node in top_level(tree, ast.FunctionDef)
            if node.name.startswith('case_') and len(node.name) > 5]


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ('classes', 'cases'):
        sys.exit(__doc__)
    with open(sys.argv[2], encoding='utf-8') as f:
        tree = ast.parse(f.read(), filename=sys.argv[2])
    names = test_classes(tree) if sys.argv[1] == 'classes' else cases(tree)
    print(';'.join(names), end='')


if __name__ == '__main__':
    main()
