#!/usr/bin/env python3
"""Fails unless every test of a CTest build tree carries exactly one label,
unit, e2e or system (what the presets and scripts/test.sh --quick select
by). Reads `ctest --show-only=json-v1` from standard input."""

import json
import sys

LABELS = {'unit', 'e2e', 'system'}


def problems(listing):
    for test in listing.get('tests', []):
        labels = []
        for prop in test.get('properties', []):
            if prop.get('name') == 'LABELS':
                labels = prop.get('value', [])
        if len(labels) != 1 or labels[0] not in LABELS:
            yield f"{test['name']}: labels {labels or 'none'}"


def main():
    listing = json.load(sys.stdin)
    found = list(problems(listing))
    for problem in found:
        print(problem, file=sys.stderr)
    if found:
        print(f'{len(found)} tests lack exactly one of the labels '
              f'{", ".join(sorted(LABELS))}', file=sys.stderr)
        return 1
    if not listing.get('tests'):
        print('no tests listed', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
