#!/usr/bin/env python3
"""Where the instructions of one whole run went, from callgrind's own file.

    callgrind_shares.py RUN.out            the parts of a veto run, as a table
    callgrind_shares.py --libc RUN.out     each libc function's self count
    callgrind_shares.py --largest-libc RUN.out
                                           the libc function with the largest
                                           self count: "name count total"

The parts: the whole run; the dynamic loader (every instruction in ld.so's
own code); PCRE2 (every instruction in libpcre2's code); the libc
functions called from SnapshotProcessPaths, inclusive; and the functions
whose names hold RequiredText::MayMatch, FindMayMatch or the prefilter's
automaton, inclusive. Reads the format callgrind writes by default
(name compression on, one event: Ir).
"""
import collections
import re
import sys

_NAME = re.compile(r"^\((\d+)\)(?: (.*))?$")


class Profile:
    def __init__(self, path):
        self.total = 0
        self.self_cost = collections.Counter()  # (object, function) -> Ir
        # (caller object, caller, callee object, callee) -> inclusive Ir
        self.calls = collections.Counter()
        names = {"ob": {}, "fn": {}}
        object_of = {}  # function -> the object its own code is in
        calls = collections.Counter()  # (object, caller, callee) -> Ir
        ob = fn = cfn = None
        pending_call = False
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line:
                    continue
                if line[0].isdigit() or line[0] in "+-*":
                    cost = line.split()
                    ir = int(cost[1]) if len(cost) > 1 else 0
                    if pending_call:
                        calls[(ob, fn, cfn)] += ir
                        pending_call = False
                    else:
                        self.self_cost[(ob, fn)] += ir
                    continue
                if line.startswith("summary:"):
                    self.total = int(line.split(":")[1].split()[0])
                    continue
                key, _, value = line.partition("=")
                if key == "ob":
                    ob = self._name(names["ob"], value)
                elif key == "cob":
                    self._name(names["ob"], value)  # defines the name only
                elif key == "fn":
                    fn = self._name(names["fn"], value)
                    object_of.setdefault(fn, ob)
                elif key == "cfn":
                    cfn = self._name(names["fn"], value)
                elif key == "calls":
                    pending_call = True
        # A callee is named by its function; its object is the one its own
        # code was listed under.
        for (caller_ob, caller, callee), cost in calls.items():
            self.calls[(caller_ob, caller, object_of.get(callee), callee)] += cost

    @staticmethod
    def _name(table, value):
        value = value.strip()
        match = _NAME.match(value)
        if not match:
            return value
        number, name = match.groups()
        if name is not None:
            table[number] = name
        return table.get(number, value)

    def object_self(self, pattern):
        return sum(c for (ob, _), c in self.self_cost.items()
                   if re.search(pattern, ob or ""))

    def inclusive(self, pattern):
        """Self plus calls out, of every function matching, counting a
        function that calls another matching one only once."""
        matching = {k for k in self.self_cost if re.search(pattern, k[1] or "")}
        total = sum(self.self_cost[k] for k in matching)
        for (ob, fn, cob, cfn), cost in self.calls.items():
            if (ob, fn) in matching and (cob, cfn) not in matching:
                total += cost
        return total

    def called_from(self, caller, callee_object):
        """Inclusive cost of calls from functions matching `caller` into
        functions of objects matching `callee_object`."""
        return sum(c for (ob, fn, cob, cfn), c in self.calls.items()
                   if re.search(caller, fn or "")
                   and re.search(callee_object, cob or ""))

    def libc_functions(self):
        costs = collections.Counter()
        for (ob, fn), c in self.self_cost.items():
            if re.search(r"/libc\.so", ob or ""):
                costs[fn] += c
        return costs


def main(argv):
    mode = "table"
    if argv and argv[0].startswith("--"):
        mode = argv.pop(0)
    profile = Profile(argv[0])
    total = profile.total
    if mode == "--libc":
        for fn, c in profile.libc_functions().most_common(15):
            print(f"{c:12d} {100 * c / total:6.2f} %  {fn}")
        return 0
    if mode == "--largest-libc":
        fn, c = profile.libc_functions().most_common(1)[0]
        print(f"{fn} {c} {total}")
        return 0
    parts = [
        ("whole run", total),
        ("dynamic loader (ld.so)", profile.object_self(r"/ld-linux")),
        ("PCRE2 (libpcre2)", profile.object_self(r"libpcre2")),
        ("libc called from SnapshotProcessPaths",
         profile.called_from(r"SnapshotProcessPaths", r"/libc\.so")),
        ("RequiredText::MayMatch", profile.inclusive(r"RequiredText::MayMatch")),
        ("building the automaton (LiteralAutomaton)",
         profile.inclusive(r"LiteralAutomaton|CandidatePaths")),
        ("libstdc++", profile.object_self(r"libstdc\+\+")),
    ]
    for name, c in parts:
        print(f"{name:40s} {c:12d} {100 * c / total:6.1f} %")
    fn, c = profile.libc_functions().most_common(1)[0]
    print(f"{'largest libc function: ' + fn:40s} {c:12d} {100 * c / total:6.1f} %")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
