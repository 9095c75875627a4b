#!/usr/bin/env python3
"""Holds Velmora's task definitions against the Task Scheduler schema's rules
and against the design that makes Velmora run again while the computer stays
idle.

    check_task_xml.py --generator velmora_task_xml --dist dist/windows

The Task Scheduler's XSD is not at hand, so the rules this design relies on
are written out below, each with where Microsoft documents it
("Task Scheduler Schema" on learn.microsoft.com, and [MS-TSCH] section 2.5,
which carries the same schema). Checked:

  1. the two files the release ships (Velmora-system.xml, Velmora.xml), and
     what the installer registers (velmora_task_xml, the same C++ the custom
     action renders) for several folders, with and without -h;
  2. each shipped file is the task the installer's code describes for the
     folder the file names (comments and layout aside), so that the two
     cannot drift apart;
  3. each rule catches its fault in an otherwise good definition.
"""

import argparse
import copy
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = 'http://schemas.microsoft.com/windows/2004/02/mit/task'
Q = '{' + NS + '}'

# taskType: xs:all of these, Actions required (Task element).
TASK_CHILDREN = {'RegistrationInfo', 'Triggers', 'Settings', 'Data',
                 'Principals', 'Actions'}
# triggerGroup: the trigger elements of schema 1.2; at most 48 triggers
# (triggersType, maxOccurs 48).
TRIGGERS = {'BootTrigger', 'RegistrationTrigger', 'IdleTrigger',
            'TimeTrigger', 'EventTrigger', 'LogonTrigger',
            'SessionStateChangeTrigger', 'CalendarTrigger'}
MAX_TRIGGERS = 48
# triggerBaseType: an xs:sequence, in this order; a TimeTrigger adds
# RandomDelay after it (timeTriggerType); an IdleTrigger adds nothing.
TRIGGER_SEQUENCE = ['Enabled', 'StartBoundary', 'EndBoundary', 'Repetition',
                    'ExecutionTimeLimit']
TRIGGER_EXTRA = {'TimeTrigger': ['RandomDelay'], 'IdleTrigger': []}
# repetitionType: xs:all; Interval required, PT1M to P31D; Duration at least
# PT1M, absent meaning "indefinitely"; IRepetitionPattern: a Duration needs
# an Interval (and must not be shorter than it).
REPETITION_CHILDREN = {'Interval', 'Duration', 'StopAtDurationEnd'}
# settingsType (schema 1.2): xs:all, each at most once.
SETTINGS_CHILDREN = {
    'AllowStartOnDemand', 'RestartOnFailure', 'MultipleInstancesPolicy',
    'DisallowStartIfOnBatteries', 'StopIfGoingOnBatteries',
    'AllowHardTerminate', 'StartWhenAvailable', 'NetworkProfileName',
    'RunOnlyIfNetworkAvailable', 'WakeToRun', 'Enabled', 'Hidden',
    'DeleteExpiredTaskAfter', 'IdleSettings', 'NetworkSettings',
    'ExecutionTimeLimit', 'Priority', 'RunOnlyIfIdle'}
SETTINGS_BOOLEANS = {
    'AllowStartOnDemand', 'DisallowStartIfOnBatteries',
    'StopIfGoingOnBatteries', 'AllowHardTerminate', 'StartWhenAvailable',
    'RunOnlyIfNetworkAvailable', 'WakeToRun', 'Enabled', 'Hidden',
    'RunOnlyIfIdle'}
MULTIPLE_INSTANCES = {'Parallel', 'Queue', 'IgnoreNew', 'StopExisting'}
# idleSettingsType: xs:all; Duration and WaitTimeout at least PT1M.
IDLE_CHILDREN = {'Duration', 'WaitTimeout', 'StopOnIdleEnd', 'RestartOnIdle'}
# principalsType: one Principal; principalType: UserId or GroupId, not
# both; LogonType and RunLevel from their enumerations.
PRINCIPAL_CHILDREN = {'UserId', 'LogonType', 'GroupId', 'DisplayName',
                      'RunLevel'}
LOGON_TYPES = {'S4U', 'Password', 'InteractiveToken', 'InteractiveTokenOrPassword'}
RUN_LEVELS = {'LeastPrivilege', 'HighestAvailable'}
# actionsType: 1 to 32 actions, Context naming a principal's id; execType:
# an xs:sequence of Command (required), Arguments, WorkingDirectory.
MAX_ACTIONS = 32
EXEC_SEQUENCE = ['Command', 'Arguments', 'WorkingDirectory']

DATETIME = re.compile(r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?'
                      r'(Z|[+-]\d\d:\d\d)?$')
DURATION = re.compile(r'^P(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$')

# The design (docs/windows.md, "How the task runs").
CADENCE_SECONDS = 600


def local(element):
    return element.tag[len(Q):] if element.tag.startswith(Q) else element.tag


def seconds(text):
    """A duration as the schema writes it (PnDTnHnMnS), in seconds; None
    for anything else."""
    match = DURATION.match(text or '')
    if not match or text in ('P', 'PT') or text.endswith('T'):
        return None
    d, h, m, s = (int(g or 0) for g in match.groups())
    return ((d * 24 + h) * 60 + m) * 60 + s


def children(element):
    return [c for c in element]


def child(element, name):
    found = [c for c in element if local(c) == name]
    return found[0] if found else None


def text(element, name, default=None):
    found = child(element, name) if element is not None else None
    return default if found is None else (found.text or '').strip()


class Rules:
    def __init__(self):
        self.problems = []

    def need(self, ok, problem):
        if not ok:
            self.problems.append(problem)

    def unique_from(self, element, allowed, where):
        names = [local(c) for c in element]
        for name in names:
            self.need(name in allowed, f'{where}: {name} is not allowed here')
        for name in set(names):
            self.need(names.count(name) == 1,
                      f'{where}: {name} appears {names.count(name)} times')

    def in_sequence(self, element, order, where):
        names = [local(c) for c in element]
        known = [n for n in names if n in order]
        self.need(known == sorted(known, key=order.index),
                  f'{where}: children {names} not in the order {order}')
        for name in names:
            self.need(names.count(name) == 1 and name in order,
                      f'{where}: {name} unexpected or repeated')

    def boolean(self, element, name, where):
        value = text(element, name)
        if value is not None:
            self.need(value in ('true', 'false'),
                      f'{where}/{name}: {value!r} is not a boolean')

    def duration(self, element, name, where, least=60, most=None):
        value = text(element, name)
        if value is None:
            return None
        n = seconds(value)
        self.need(n is not None, f'{where}/{name}: {value!r} is not a duration')
        if n is not None:
            self.need(n >= least, f'{where}/{name}: {value} is under '
                      f'{least} s')
            if most is not None:
                self.need(n <= most, f'{where}/{name}: {value} is over '
                          f'{most} s')
        return n


def schema_problems(root):
    """The schema's rules this design relies on."""
    r = Rules()
    r.need(root.tag == Q + 'Task', f'root is {root.tag}, not Task in {NS}')
    r.need(root.get('version') == '1.2',
           f'version {root.get("version")!r}, not 1.2 (Windows Vista and '
           'later)')
    r.unique_from(root, TASK_CHILDREN, 'Task')
    triggers = child(root, 'Triggers')
    for trigger in children(triggers) if triggers is not None else []:
        name = local(trigger)
        r.need(name in TRIGGERS, f'Triggers: {name} is not a trigger')
        where = f'Triggers/{name}'
        r.in_sequence(trigger, TRIGGER_SEQUENCE + TRIGGER_EXTRA.get(name, []),
                      where)
        r.boolean(trigger, 'Enabled', where)
        start = text(trigger, 'StartBoundary')
        if name == 'TimeTrigger':
            r.need(start is not None, f'{where}: no StartBoundary, which a '
                   'time trigger requires')
        if start is not None:
            r.need(bool(DATETIME.match(start)),
                   f'{where}/StartBoundary: {start!r} is not a dateTime')
        repetition = child(trigger, 'Repetition')
        if repetition is not None:
            rw = where + '/Repetition'
            r.unique_from(repetition, REPETITION_CHILDREN, rw)
            r.need(child(repetition, 'Interval') is not None,
                   f'{rw}: no Interval')
            interval = r.duration(repetition, 'Interval', rw, 60, 31 * 86400)
            length = r.duration(repetition, 'Duration', rw)
            if interval is not None and length is not None:
                r.need(length >= interval, f'{rw}: Duration shorter than '
                       'Interval')
            r.boolean(repetition, 'StopAtDurationEnd', rw)
    if triggers is not None:
        r.need(len(children(triggers)) <= MAX_TRIGGERS,
               f'more than {MAX_TRIGGERS} triggers')
    settings = child(root, 'Settings')
    if settings is not None:
        r.unique_from(settings, SETTINGS_CHILDREN, 'Settings')
        for name in SETTINGS_BOOLEANS:
            r.boolean(settings, name, 'Settings')
        policy = text(settings, 'MultipleInstancesPolicy')
        r.need(policy is None or policy in MULTIPLE_INSTANCES,
               f'Settings/MultipleInstancesPolicy: {policy!r}')
        priority = text(settings, 'Priority')
        r.need(priority is None or (priority.isdigit() and
                                    0 <= int(priority) <= 10),
               f'Settings/Priority: {priority!r} is not 0 to 10')
        r.duration(settings, 'ExecutionTimeLimit', 'Settings', least=0)
        idle = child(settings, 'IdleSettings')
        if idle is not None:
            r.unique_from(idle, IDLE_CHILDREN, 'IdleSettings')
            r.duration(idle, 'Duration', 'IdleSettings')
            r.duration(idle, 'WaitTimeout', 'IdleSettings')
            for name in ('StopOnIdleEnd', 'RestartOnIdle'):
                r.boolean(idle, name, 'IdleSettings')
    principals = child(root, 'Principals')
    ids = set()
    if principals is not None:
        found = children(principals)
        r.need(len(found) == 1 and local(found[0]) == 'Principal',
               f'Principals: {[local(p) for p in found]}, not one Principal')
        for principal in found:
            ids.add(principal.get('id'))
            r.unique_from(principal, PRINCIPAL_CHILDREN, 'Principal')
            r.need(not (child(principal, 'UserId') is not None and
                        child(principal, 'GroupId') is not None),
                   'Principal: both UserId and GroupId')
            logon = text(principal, 'LogonType')
            r.need(logon is None or logon in LOGON_TYPES,
                   f'Principal/LogonType: {logon!r}')
            level = text(principal, 'RunLevel')
            r.need(level is None or level in RUN_LEVELS,
                   f'Principal/RunLevel: {level!r}')
    actions = child(root, 'Actions')
    r.need(actions is not None, 'no Actions, which a task requires')
    if actions is not None:
        found = children(actions)
        r.need(1 <= len(found) <= MAX_ACTIONS,
               f'{len(found)} actions, not 1 to {MAX_ACTIONS}')
        context = actions.get('Context')
        r.need(context is None or context in ids,
               f'Actions: Context {context!r} names no principal')
        for action in found:
            if local(action) != 'Exec':
                continue
            r.in_sequence(action, EXEC_SEQUENCE, 'Exec')
            r.need(bool(text(action, 'Command')), 'Exec: no Command')
    return r.problems


def design_problems(root, account):
    """What makes the task Velmora's: started when the computer goes idle and
    again every 10 minutes while it stays idle, never while someone uses it,
    on battery power too, never waking the computer, as `account`."""
    r = Rules()
    triggers = child(root, 'Triggers')
    triggers = children(triggers) if triggers is not None else []

    def enabled(trigger):
        return text(trigger, 'Enabled', 'true') == 'true'

    r.need(any(local(t) == 'IdleTrigger' and enabled(t) for t in triggers),
           'no enabled idle trigger: no run as soon as the computer is idle')

    def repeats(trigger):
        repetition = child(trigger, 'Repetition')
        if repetition is None or child(repetition, 'Duration') is not None:
            return False
        interval = seconds(text(repetition, 'Interval', ''))
        return interval is not None and 0 < interval <= CADENCE_SECONDS

    r.need(any(local(t) == 'TimeTrigger' and enabled(t) and repeats(t)
               for t in triggers),
           'no enabled time trigger repeating every 10 minutes or less '
           'without end: no run again while the computer stays idle')
    settings = child(root, 'Settings')
    settings = settings if settings is not None else ET.Element('Settings')
    idle = child(settings, 'IdleSettings')
    # Each value as it must be, written out where the schema's default
    # differs.
    wanted = [
        (settings, 'RunOnlyIfIdle', 'true',
         'each start only while the computer is idle'),
        (settings, 'DisallowStartIfOnBatteries', 'false',
         'starts on battery power too (default true)'),
        (settings, 'StopIfGoingOnBatteries', 'false',
         'not stopped on battery power (default true)'),
        (idle, 'StopOnIdleEnd', 'false',
         'not stopped when the user returns mid-run (default true)'),
        (settings, 'WakeToRun', 'false', 'never wakes the computer'),
        (settings, 'StartWhenAvailable', 'false',
         'no catching up on periods missed while asleep'),
        (settings, 'MultipleInstancesPolicy', 'IgnoreNew',
         'never two runs at once, none queued'),
        (settings, 'Enabled', 'true', 'enabled'),
    ]
    for element, name, value, why in wanted:
        found = text(element, name) if element is not None else None
        r.need(found == value, f'{name} is {found!r}, not {value!r}: {why}')
    principals = child(root, 'Principals')
    principal = child(principals, 'Principal') if principals is not None \
        else None
    principal = principal if principal is not None else ET.Element('x')
    if account == 'system':
        r.need(text(principal, 'UserId') == 'S-1-5-18' and
               text(principal, 'RunLevel') == 'HighestAvailable',
               'not SYSTEM (S-1-5-18) with the highest run level')
    else:
        r.need(text(principal, 'UserId') is None and
               text(principal, 'LogonType') == 'InteractiveToken' and
               text(principal, 'RunLevel') == 'LeastPrivilege',
               'not the signed-in user without administrator rights')
    actions = child(root, 'Actions')
    execs = [a for a in children(actions) if local(a) == 'Exec'] \
        if actions is not None else []
    r.need(bool(execs) and text(execs[-1], 'Command', '').lower().endswith(
        '\\velmora.exe"'), 'the last action does not run Velmora.exe, quoted')
    return r.problems


def canonical(element):
    """An element without comments or layout: tag, attributes, text and
    children."""
    return (local(element), sorted(element.attrib.items()),
            (element.text or '').strip(),
            [canonical(c) for c in element])


def generate(generator, account, folder, hibernate=False):
    argv = [generator, account, folder] + (['-h'] if hibernate else [])
    data = subprocess.run(argv, check=True, capture_output=True).stdout
    return ET.fromstring(data)


def read_file(path):
    with open(path, 'rb') as f:
        data = f.read()
    if not data.startswith(b'\xff\xfe'):
        raise ValueError(f'{path} is not UTF-16LE with a byte order mark')
    return ET.fromstring(data)


def folder_of(root):
    """The folder a file's Velmora.exe action names."""
    actions = child(root, 'Actions')
    command = text([a for a in actions if local(a) == 'Exec'][-1], 'Command')
    return command.strip('"').rsplit('\\', 1)[0]


def faults(good):
    """(what, a copy of `good` with that fault) for each rule."""
    def find(root, path):
        element = root
        for name in path.split('/'):
            element = child(element, name)
        return element

    def edit(what, change):
        root = copy.deepcopy(good)
        change(root)
        return what, root

    def set_text(path, value):
        return lambda root: setattr(find(root, path), 'text', value)

    def remove(path):
        def change(root):
            parent_path, name = path.rsplit('/', 1)
            parent = find(root, parent_path) if parent_path else root
            parent.remove(child(parent, name))
        return change

    def time_trigger(root):
        return child(child(root, 'Triggers'), 'TimeTrigger')

    def reorder(root):
        trigger = time_trigger(root)
        enabled = child(trigger, 'Enabled')
        trigger.remove(enabled)
        trigger.append(enabled)

    def bound(root):
        repetition = child(time_trigger(root), 'Repetition')
        ET.SubElement(repetition, Q + 'Duration').text = 'P1D'

    def no_start(root):
        trigger = time_trigger(root)
        trigger.remove(child(trigger, 'StartBoundary'))

    def twice(root):
        settings = child(root, 'Settings')
        ET.SubElement(settings, Q + 'RunOnlyIfIdle').text = 'true'

    def two_principals(root):
        principals = child(root, 'Principals')
        principals.append(copy.deepcopy(child(principals, 'Principal')))

    def no_idle_trigger(root):
        triggers = child(root, 'Triggers')
        triggers.remove(child(triggers, 'IdleTrigger'))

    def context(root):
        child(root, 'Actions').set('Context', 'Someone')

    return [
        edit('the idle condition cleared',
             set_text('Settings/RunOnlyIfIdle', 'false')),
        edit('the idle condition left out (default false)',
             remove('Settings/RunOnlyIfIdle')),
        edit('the battery condition left to its default',
             remove('Settings/DisallowStartIfOnBatteries')),
        edit('stopped on battery power',
             set_text('Settings/StopIfGoingOnBatteries', 'true')),
        edit('stopped when the user returns (default)',
             remove('Settings/IdleSettings/StopOnIdleEnd')),
        edit('wakes the computer', set_text('Settings/WakeToRun', 'true')),
        edit('queues starts',
             set_text('Settings/MultipleInstancesPolicy', 'Queue')),
        edit('an unknown policy',
             set_text('Settings/MultipleInstancesPolicy', 'Sometimes')),
        edit('every hour',
             lambda root: setattr(child(child(time_trigger(root),
                                               'Repetition'), 'Interval'),
                                  'text', 'PT1H')),
        edit('every 30 seconds, under the schema\'s minimum',
             lambda root: setattr(child(child(time_trigger(root),
                                               'Repetition'), 'Interval'),
                                  'text', 'PT30S')),
        edit('an interval that is not a duration',
             lambda root: setattr(child(child(time_trigger(root),
                                               'Repetition'), 'Interval'),
                                  'text', '10 minutes')),
        edit('repeating for one day only', bound),
        edit('the time trigger without its StartBoundary', no_start),
        edit('the time trigger\'s children out of order', reorder),
        edit('no idle trigger', no_idle_trigger),
        edit('a setting twice', twice),
        edit('two principals', two_principals),
        edit('Actions in another principal\'s context', context),
        edit('an unknown run level',
             set_text('Principals/Principal/RunLevel', 'Highest')),
        edit('a priority out of range', set_text('Settings/Priority', '11')),
        edit('a boolean spelt otherwise', set_text('Settings/Hidden', 'False')),
        edit('schema version 1.1',
             lambda root: root.set('version', '1.1')),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--generator', required=True)
    parser.add_argument('--dist', required=True)
    args = parser.parse_args()
    failures = []

    def expect(what, problems):
        print(f'{"ok  " if not problems else "FAIL"} {what}')
        for problem in problems:
            print(f'     {problem}')
        if problems:
            failures.append(what)

    shipped = {'Velmora-system.xml': 'system', 'Velmora.xml': 'user'}
    for name, account in shipped.items():
        root = read_file(os.path.join(args.dist, name))
        expect(f'{name}: the schema\'s rules', schema_problems(root))
        expect(f'{name}: the design', design_problems(root, account))
        made = generate(args.generator, account, folder_of(root))
        expect(f'{name}: the task the installer\'s code describes for '
               f'{folder_of(root)}',
               [] if canonical(root) == canonical(made) else
               ['differs from velmora_task_xml\'s output (comments and '
                'layout aside)'])
    for folder, hibernate in (('C:\\Program Files (x86)\\Velmora\\', False),
                              ('C:\\Program Files\\Velmora\\', True),
                              ('D:\\R&D <tools>\\Velmora\\', True)):
        root = generate(args.generator, 'system', folder, hibernate)
        expect(f'registered for {folder}{" with -h" if hibernate else ""}',
               schema_problems(root) + design_problems(root, 'system'))
    good = generate(args.generator, 'system', 'C:\\Program Files\\Velmora')
    for what, root in faults(good):
        caught = schema_problems(root) + design_problems(root, 'system')
        expect(f'caught: {what}', [] if caught else ['no rule objects'])
        if caught:
            print(f'     ({caught[0]})')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
