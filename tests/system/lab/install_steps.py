"""The package's life in the guest, as an administrator goes through it: a
first installation, scheduling, removal and purge, then the /opt package
set up as its README said and the upgrade from it. Each stage records what
systemd, dpkg and velmora-check then report; the cases assert on it."""

import re
import time

from lab import case
from lab.linux_steps import journal_cursor, journal_entries, show, unit_state
from lab.velmora import CONFIG, SERVICE_USER

TIMER_LINK = '/etc/systemd/system/timers.target.wants/velmora.timer'


def exists(machine, path, test='-e'):
    return machine.run(['test', test, path], check=False).rc == 0


def velmora_lines(machine, cursor):
    """What Velmora, its service or systemd about its service logged since
    `cursor`."""
    machine.run(['journalctl', '--sync'])
    return [e['MESSAGE'] for e in journal_entries(machine, cursor)
            if e.get('SYSLOG_IDENTIFIER') == 'velmora' or
            'velmora.service' in (e.get('_SYSTEMD_UNIT'), e.get('UNIT'))]


def first_install(machine, velmora, deb):
    """apt install on a guest that never had Velmora, then the timer
    enabled as the README says."""
    m = machine
    cursor = journal_cursor(m)
    facts = {'user before': m.run(['getent', 'passwd', SERVICE_USER],
                                  check=False).out.strip()}
    velmora.install(deb)
    facts.update({
        'version': velmora.version(),
        'user': m.run(['getent', 'passwd', SERVICE_USER],
                      check=False).out.strip(),
        'timer': unit_state(m, 'velmora.timer'),
        'service': unit_state(m, 'velmora.service'),
        'service started at': show(m, 'velmora.service',
                                   'ExecMainStartTimestampMonotonic'),
        'timer link': exists(m, TIMER_LINK, '-L'),
    })
    facts['lines'] = velmora_lines(m, cursor)
    facts['check'] = velmora.check()
    velmora.schedule()
    facts['timer after enable'] = unit_state(m, 'velmora.timer')
    # In microseconds, as systemd's bus gives it ("t 1797…").
    facts['next run'] = m.run(
        ['busctl', 'get-property', 'org.freedesktop.systemd1',
         '/org/freedesktop/systemd1/unit/velmora_2etimer',
         'org.freedesktop.systemd1.Timer',
         'NextElapseUSecRealtime']).out.split()[-1]
    facts['check after enable'] = velmora.check()
    return facts


def remove_and_purge(machine, velmora):
    """apt remove with the timer running, then apt purge."""
    m = machine
    facts = {'timer before': unit_state(m, 'velmora.timer')}
    velmora.remove()
    facts['removed'] = {
        'timer': [show(m, 'velmora.timer', p)
                  for p in ('LoadState', 'ActiveState')],
        'timer link': exists(m, TIMER_LINK, '-L'),
        'configuration': exists(m, CONFIG, '-f'),
        'program': exists(m, '/usr/libexec/velmora/velmora'),
    }
    velmora.remove(purge=True)
    facts['purged'] = {
        '/etc/velmora': exists(m, '/etc/velmora'),
        'timer link': exists(m, TIMER_LINK, '-L'),
        'links left': m.run('find /etc/systemd/system -type l '
                            '-name "velmora.*"').out.split(),
    }
    return facts


def settings(machine, velmora):
    """Every setting the README documents, as systemd and Velmora see it
    (not as files: the files move between versions)."""
    m = machine
    exec_start = re.search(r'argv\[\]=([^;]*);',
                           show(m, 'velmora.service', 'ExecStart'))
    program, *arguments = exec_start.group(1).split()
    idle = re.findall(r'VELMORA_IDLE_TIME=(\S+)',
                      show(m, 'velmora.service', 'Environment'))
    report = velmora.check()
    return {
        'timer': unit_state(m, 'velmora.timer'),
        'schedule': show(m, 'velmora.timer', 'TimersCalendar').split(
            ';')[0].strip('{ '),
        'idle time': idle[-1] if idle else None,
        'program': program.rsplit('/', 1)[-1],
        'program runs': exists(m, program, '-x'),
        'arguments': arguments,
        'filters': [f['text'] for f in report['filters']],
    }


def units_after_upgrade(machine):
    """What systemd holds about the units once the /opt layout is gone."""
    m = machine
    return {
        'cat': m.run(['systemctl', 'cat', 'velmora.service',
                      'velmora.timer']).out,
        'fragments': [show(m, unit, 'FragmentPath')
                      for unit in ('velmora.service', 'velmora.timer')],
        'load states': [show(m, unit, 'LoadState')
                        for unit in ('velmora.service', 'velmora.timer')],
        'units': m.run(['systemctl', 'list-units', '--all', '--plain',
                        '--no-legend', 'velmora.*']).out.splitlines(),
        'dangling links': m.run(['find', '/etc/systemd/system', '-xtype',
                                 'l']).out.split(),
        'drop-in': m.run(['cat', '/etc/systemd/system/velmora.service.d/'
                          'override.conf']).out,
    }


def upgrade_from_opt(machine, velmora, previous, current, set_up):
    """The /opt package installed and set up as its README said
    (`set_up()` changes the settings), then upgraded to `current`."""
    started = time.monotonic()
    velmora.install(previous)
    facts = {'versions': [velmora.version()]}
    velmora.schedule_opt()
    set_up()
    facts['before'] = settings(machine, velmora)
    case.timed('linux: the /opt package installed and set up',
               time.monotonic() - started)
    started = time.monotonic()
    velmora.install(current)
    facts['versions'].append(velmora.version())
    facts['after'] = settings(machine, velmora)
    facts['units'] = units_after_upgrade(machine)
    case.timed(f'linux: upgrade {" -> ".join(facts["versions"])}',
               time.monotonic() - started)
    return facts
