#!/usr/bin/env python3
"""Fails unless every test of a CTest build tree carries exactly one label,
unit, e2e or system (what the presets and scripts/test.sh --quick select
by), and every unit test takes one processor slot: the unit preset allows
many jobs and leaves the limit to those slots (tests/cmake/TestLabels.cmake).
Reads `ctest --show-only=json-v1` from standard input."""

import json
import sys

LABELS = {'unit', 'e2e', 'system'}


CPU_SLOT = [{'requirements': [{'.type': 'cpus', 'slots': 1}]}]


def problems(listing):
    for test in listing.get('tests', []):
        props = {p.get('name'): p.get('value')
                 for p in test.get('properties', [])}
        labels = props.get('LABELS') or []
        if len(labels) != 1 or labels[0] not in LABELS:
            yield f"{test['name']}: labels {labels or 'none'}"
        elif labels == ['unit'] and props.get('RESOURCE_GROUPS') != CPU_SLOT:
            yield f"{test['name']}: a unit test without its processor slot"


def main():
    listing = json.load(sys.stdin)
    found = list(problems(listing))
    for problem in found:
        print(problem, file=sys.stderr)
    if found:
        print(f'{len(found)} tests lack exactly one of the labels '
              f'{", ".join(sorted(LABELS))}, or a unit test its slot',
              file=sys.stderr)
        return 1
    if not listing.get('tests'):
        print('no tests listed', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
