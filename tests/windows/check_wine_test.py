#!/usr/bin/python3
"""velmora-check.exe under wine64, beside Velmora.exe.

Uses the Windows end-to-end harness (tests/windows/wine_e2e.py): its prefix
fixture, its cases folder and its sleepers. Each agreement case runs
Velmora.exe and velmora-check.exe in the same folder with the same programs
running and checks that the companion predicts the request Velmora makes.
The report cases read the console program's --json output back.

Usage: check_wine_test.py --wine W --wineserver S --work DIR --exe VELMORA
       --check CHECK --sleeper SLEEPER CASE
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

import wine_e2e as harness
from wine_e2e import HIBERNATE, NO_REQUEST, SLEEP, Failure, Sleeper

REQUEST = {'sleep': SLEEP, 'hibernate': HIBERNATE, None: NO_REQUEST}
EXIT = {'sleep': 0, 'hibernate': 0, None: 1}


class CheckCase(harness.Case):
    """A harness case folder with velmora-check.exe beside Velmora.exe."""

    def __init__(self, wine, args, folder):
        super().__init__(wine, args, folder)
        self.check = self.dir + '\\velmora-check.exe'
        shutil.copyfile(args.check, wine.host_path(self.check))

    def run_check(self, *arguments):
        """Runs the companion; returns (exit code, stdout, stderr) as text."""
        result = self.wine.run([self.check] + list(arguments))
        return (result.returncode, result.stdout.decode('utf-8'),
                result.stderr.decode('utf-8', 'replace'))

    def report(self, *arguments):
        code, out, err = self.run_check('--json', *arguments)
        if err:
            raise Failure(f'velmora-check.exe wrote to stderr: {err}')
        report = json.loads(out)
        wanted = (4 if report['config']['state'] == 'unreadable'
                  else EXIT[report['decision']['request']])
        if code != wanted:
            raise Failure(f'exit code {code} for {report["decision"]}, '
                          f'expected {wanted}')
        return report


def check(what, got, wanted):
    if got != wanted:
        raise Failure(f'{what}: got {got!r}, expected {wanted!r}')
    print(f'ok: {what}: {got!r}')


def case_agreement(wine, args):
    case = CheckCase(wine, args, 'check_agreement')
    player = case.install_program('C:\\Apps\\Player\\player.exe')
    other = case.install_program('C:\\Apps\\Other\\other.exe')
    table = [
        # name, Velmora.ini bytes or None, programs, Velmora's arguments
        ('no configuration', None, [], []),
        ('-h', None, [], ['-h']),
        ('-HIBERNATE among others', None, [], ['x', '-HIBERNATE']),
        ('slash form', None, [], ['/h']),
        ('listed program running', b'[filters]\r\nPLAYER.exe\r\n', [player],
         ['-h']),
        ('unlisted program running', b'[filters]\r\nPLAYER.exe\r\n', [other],
         []),
        ('regexp filter', b'[filters]\r\nregexp:^c:\\\\apps\\\\p\r\n',
         [player], []),
        ('filter matching Velmora', b'[filters]\r\n\\velmora.exe\r\n', [], []),
        ('filter matching only the companion',
         b'[filters]\r\nvelmora-check\r\n', [], ['-h']),
        ('header with blanks', b'[ filters ]\r\nplayer\r\n', [player], []),
    ]
    for name, ini, programs, arguments in table:
        if ini is None:
            with_ini = os.path.exists(case.ini)
            if with_ini:
                os.remove(case.ini)
        else:
            case.write_ini(ini)
        sleepers = [Sleeper(wine, p) for p in programs]
        try:
            report = case.report('--', *arguments)
            done = case.run(*arguments)
        finally:
            for s in sleepers:
                s.end()
        check(name, REQUEST[report['decision']['request']], done)


def case_report(wine, args):
    case = CheckCase(wine, args, 'check_report')
    holder = case.install_program('C:\\Apps\\Editor\\editor.exe')

    report = case.report()
    check('missing file', (report['config']['path'],
                           report['config']['problem']),
          (case.dir + '\\Velmora.ini', 'missing'))
    # What Windows says without elevation: its power states, never its list
    # of requests (powercfg /requests needs an elevated prompt).
    system = report['system']
    check('power states asked', (system is not None,
                                 system and system['locks_listed']),
          (True, False))
    check('privilege told', report['processes']['privilege'] in
          ('full', 'limited'), True)
    if system['reached']:
        code, out, err = case.run_check()
        check('powercfg hint', 'powercfg /requests' in out, True)

    case.write_ini(b'[filters]\r\n*\r\n')
    with Sleeper(wine, holder, '--hold', case.dir + '\\Velmora.ini'):
        report = case.report()
    check('held open', (report['config']['problem'], report['config']['error'],
                        report['config']['state'],
                        report['decision']['request']),
          ('held_open', 32, 'unreadable', None))

    os.remove(case.ini)
    os.mkdir(case.ini)
    check('a folder', case.report()['config']['problem'], 'directory')
    os.rmdir(case.ini)

    case.write_ini(b'[f]')
    report = case.report()
    check('too small', (report['config']['problem'], report['config']['size']),
          ('too_small', 3))

    text = ('; mine\r\n[Filters]\r\ncafé.exe\r\n\r\nregexp: (\r\n*\r\n'
            '[filters]\r\nother\r\n')
    case.write_ini(b'\xff\xfe' + text.encode('utf-16-le'))
    report = case.report('--path', 'C:\\Apps\\CAFÉ.EXE', '--path',
                         'C:\\Apps\\café.exe')
    check('encoding', report['config']['encoding'], 'utf-16le')
    check('filters and lines',
          [(f['line'], f['pattern'], f['compiles'], f['matches_empty'])
           for f in report['filters']],
          [(3, 'café\\.exe', True, False), (5, '(', False, False),
           (6, '.*', True, True)])
    check('notes', [(n['kind'], n['line']) for n in report['notes']],
          [('second_filters_header', 7)])
    check('first veto', report['decision']['veto'],
          {'path': 'C:\\Apps\\CAFÉ.EXE', 'filter': '.*', 'line': 6})

    code, out, err = case.run_check('--path', 'C:\\x.exe', '--bogus')
    check('usage error', (code, out, 'unknown option' in err), (2, '', True))
    code, out, err = case.run_check('--help')
    check('help', (code, out.startswith('Usage: velmora-check.exe')),
          (0, True))
    code, out, err = case.run_check('--path', 'C:\\x.exe')
    check('text report', (code, 'Decision: STAY AWAKE.' in out), (1, True))


# The task README.txt registers, for the case's Velmora.exe; Wine's schtasks
# takes it with /XML.
TASK_XML = """<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <Triggers><IdleTrigger><Enabled>true</Enabled></IdleTrigger></Triggers>
  <Principals><Principal id="Author"><UserId>S-1-5-18</UserId>
    <RunLevel>HighestAvailable</RunLevel></Principal></Principals>
  <Settings>
    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>
    <RunOnlyIfIdle>true</RunOnlyIfIdle>
    <IdleSettings><Duration>PT20M</Duration><WaitTimeout>PT1H</WaitTimeout>
      <StopOnIdleEnd>false</StopOnIdleEnd></IdleSettings>
    <Enabled>true</Enabled>
  </Settings>
  <Actions Context="Author"><Exec><Command>"{exe}"</Command>
    <Arguments>-h</Arguments></Exec></Actions>
</Task>
"""


def fresh_server(wine, args):
    """Ends every process of the prefix and starts the keeper again, first,
    so that the new server's own processes write to its log and not to the
    output of the next program a case runs."""
    wine.server('-k')
    wine.server('-w')
    harness.start_keeper(wine, args.sleeper)


def case_windows_facts(wine, args):
    """What Wine gives of the Task Scheduler, the power states and the ANSI
    code page, as velmora-check.exe reports them."""
    case = CheckCase(wine, args, 'check_windows_facts')
    case.write_ini(b'[filters]\r\nC:\\Apps\\Caf\xc3\xa9\\player.exe\r\n'
                   b'%ProgramFiles%\\Game\\*\r\n~\\Games\\*\r\n')
    task_file = case.dir + '\\task.xml'
    with open(wine.host_path(task_file), 'wb') as f:
        text = TASK_XML.format(exe=case.dir + '\\Velmora.exe')
        f.write(b'\xff\xfe' + text.replace('\n', '\r\n').encode('utf-16-le'))
    # A fresh server: Wine starts its Task Scheduler service when asked.
    fresh_server(wine, args)
    try:
        report = case.report()
        check('no task yet', (report['schedule']['reached'],
                              report['schedule']['task'],
                              report['verdict']['forecast']),
              (True, None, 'no_task_seen'))
        code, out, err = case.run_check()
        check('no task line', 'Schedule: no task in the Task Scheduler runs '
              in out, True)

        done = wine.run(['schtasks', '/create', '/tn', 'Velmora', '/xml',
                         task_file])
        check('task registered', done.returncode, 0)
        report = case.report()
        schedule = report['schedule']
        task = schedule['task']
        # Wine lists no folder's tasks (the collection's count is a stub),
        # so the task is found by its name; it gives the settings but not
        # the command, the account, the triggers or the runs.
        check('task by name', (schedule['reached'], schedule['by_name'],
                               schedule['unreadable_folders'],
                               task and task['path']),
              (True, True, 1, '\\Velmora'))
        check('task settings', (task['enabled'], task['state'],
                                task['run_only_if_idle'],
                                task['disallow_start_on_batteries'],
                                task['stop_if_going_on_batteries']),
              (True, 'ready', True, False, False))
        check('what Wine does not give', (task['command'], task['account'],
                                          task['triggers'], task['never_run'],
                                          task['next_run_usec']),
              (None, None, None, None, None))
        check('forecast', (report['verdict']['forecast'],
                           report['verdict']['request']),
              ('task_triggers', 'sleep'))
        code, out, err = case.run_check()
        for line in ('Schedule: the task \\Velmora runs Velmora.exe, by its '
                     'name.',
                     '  Command: could not be read;',
                     '  Last run: could not be read.',
                     'Decision: SLEEP when the task \\Velmora starts.'):
            check(f'text: {line}', line in out, True)

        # Wine's power states: S1 and hibernation, no sleep times.
        power = report['power']
        check('power states', (power['reached'], power['sleep'],
                               power['hibernation'], power['modern_standby'],
                               power['times_known']),
              (True, 's1', 'available', False, False))
        check('sleep times', '  Sleep and wake: could not be read.' in out,
              True)

        # The notes: the file read in code page 1252, %NAME%, and ~ with a
        # Windows example.
        notes = {n['kind']: n for n in report['notes']}
        utf8 = notes.get('utf8_without_signature', {})
        check('UTF-8 without a signature', (utf8.get('line'),
                                            utf8.get('subject'),
                                            utf8.get('text')),
              (2, 'C:\\Apps\\Café\\player.exe', 'C:\\Apps\\CafÃ©\\player.exe'))
        check('%NAME%', notes.get('environment_variable', {}).get('line'), 3)
        check('~ on Windows', 'C:\\Users\\you\\Games\\*' in
              notes.get('leading_tilde', {}).get('message', ''), True)
    finally:
        wine.run(['schtasks', '/delete', '/tn', 'Velmora', '/f'])
        fresh_server(wine, args)


def case_history(wine, args):
    """Wine keeps no System log: --history says so in one line and exits 6,
    in text and in JSON."""
    case = CheckCase(wine, args, 'history')
    code, out, _ = case.run_check('--history')
    check('--history exit code', code, 6)
    check('--history lines after the heading', out.splitlines()[1:], [
        'The System and Task Scheduler event logs are missing or empty here '
        '(as under Wine): there is no history to tell.'])
    code, out, _ = case.run_check('--history', '--json')
    report = json.loads(out)
    check('--history --json', (code, report['source'],
                               report['records']['access'],
                               report['timeline']),
          (6, 'event_logs', 'missing', []))


# Every function case_NAME is the case NAME; CTest runs each on its own.
CASES = {name[len('case_'):]: fn for name, fn in globals().items()
         if name.startswith('case_')}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ('--wine', '--wineserver', '--work', '--exe', '--check',
                   '--sleeper'):
        parser.add_argument(option, required=True)
    parser.add_argument('case', choices=sorted(CASES))
    args = parser.parse_args()
    wine = harness.Wine(args)
    try:
        if not os.path.isdir(wine.prefix):
            raise Failure(f'no Wine prefix in {wine.prefix}: run setup')
        CASES[args.case](wine, args)
    except (Failure, subprocess.TimeoutExpired, ValueError) as e:
        print(f'FAILED: {e}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
