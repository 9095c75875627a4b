"""Velmora in the guest, installed and set up the way README.md tells users
to (and, for the upgrade, the way the /opt package's README told them). The
one place that knows the package's layout and the set-up commands: when
either changes, this file changes, and the cases stay as they are.
"""

import json
import shlex
import subprocess

CONFIG = '/etc/velmora/Velmora.ini'
PROGRAMS = '/usr/libexec/velmora'
# systemd's unit directory, as the package build took it: from pkg-config
# on this machine, which builds the package that the guest installs.
UNITS = subprocess.run(
    ['pkg-config', '--variable=systemdsystemunitdir', 'systemd'],
    capture_output=True, text=True, check=True).stdout.strip()
# The user the service runs as, which the package creates.
SERVICE_USER = '_velmora'
# The /opt package (1.0.0) kept its units there, linked and enabled by hand.
OPT_UNITS = '/opt/velmora/systemd'
# Where the lab keeps a drop-in's text for `systemctl edit` to take.
EDIT_SOURCE = '/run/velmora-lab-edit.conf'

USER = 'lab'
# Short enough for the lab; written as the README writes idle times.
IDLE_SECONDS = 10
IDLE_TIME = f'{IDLE_SECONDS}s'
# A schedule that never fires during a run: the cases start the service
# themselves, or point the timer at one moment.
NEVER = '2099-12-31 23:59:00'


def service_dropin(program=None, idle_time=IDLE_TIME):
    """The service's drop-in as the README shows it: the idle time, and
    with `program`, hibernation."""
    text = f'[Service]\nEnvironment="VELMORA_IDLE_TIME={idle_time}"\n'
    if program:
        text += f'ExecStart=\nExecStart={program} -h\n'
    return text


def timer_dropin(when):
    return f'[Timer]\nOnCalendar=\nOnCalendar={when}\nAccuracySec=1s\n'


def as_user(argv, user=USER, group=None):
    """argv run as an ordinary user: no login, so no session of its own."""
    return ['setpriv', f'--reuid={user}', f'--regid={group or user}',
            '--init-groups', '--reset-env'] + list(argv)


class Velmora:
    def __init__(self, machine):
        self.machine = machine
        self.programs = {}

    # --- The package ----------------------------------------------------

    def install(self, deb):
        """`apt install ./velmora_….deb`, as the README says (the guest has
        no network: the image holds every dependency). Asked whether to
        keep a configuration file that the administrator changed and the
        new version changes too, it answers as dpkg's prompt does by
        default: keep it."""
        folder, name = deb.rsplit('/', 1)
        self._apt(f'cd {shlex.quote(folder)} && apt install -y -q '
                  '-o Dpkg::Options::=--force-confdef '
                  '-o Dpkg::Options::=--force-confold '
                  f'./{shlex.quote(name)}')

    def remove(self, purge=False):
        self._apt(f'apt {"purge" if purge else "remove"} -y -q velmora')

    def _apt(self, command):
        self.machine.run(command, timeout=300,
                         env={'DEBIAN_FRONTEND': 'noninteractive'})
        self.programs = {}

    def version(self):
        return self.machine.run(
            ['dpkg-query', '-W', '-f=${Version}', 'velmora']).out

    # --- Set-up as documented -------------------------------------------

    def schedule(self):
        """README, "Scheduling"."""
        self.machine.run(['systemctl', 'enable', '--now', 'velmora.timer'])

    def schedule_opt(self):
        """The /opt package's README, "Scheduling": its units linked and
        enabled from its own folder."""
        self.machine.run(['systemctl', 'link',
                          f'{OPT_UNITS}/velmora.service'])
        self.machine.run(['systemctl', 'enable', '--now',
                          f'{OPT_UNITS}/velmora.timer'])

    def edit(self, unit, text):
        """`systemctl edit UNIT` with `text` as what the administrator
        types: systemctl writes the drop-in and reloads systemd. It edits
        only on a terminal, which `script` gives it, and takes the text
        from an editor that copies it in."""
        m = self.machine
        m.run(['tee', EDIT_SOURCE], input=text)
        m.run(['script', '-qec', f'systemctl edit {shlex.quote(unit)}',
               '/dev/null'], env={'SYSTEMD_EDITOR': f'cp {EDIT_SOURCE}'})
        m.run(['rm', EDIT_SOURCE])

    def add_filters(self, *lines):
        """Appends filter lines to the [filters] section of the shipped
        configuration (its last section)."""
        self.machine.run(['tee', '-a', CONFIG],
                         input=''.join(line + '\n' for line in lines))

    # --- What is installed ----------------------------------------------

    def program(self, name='velmora'):
        """The installed program `name` (velmora, velmora-check,
        velmora-idle), found among the package's files, so that it serves
        either layout; the sleep hook, also named velmora, is not one."""
        if name not in self.programs:
            files = self.machine.run(
                f'for f in $(dpkg -L velmora); do [ -f "$f" ] && '
                f'[ ! -L "$f" ] && [ -x "$f" ] && [ "${{f##*/}}" = {name} ] '
                f'&& [ "${{f%/system-sleep/*}}" = "$f" ] && echo "$f"; '
                f'done; true').out.split()
            if len(files) != 1:
                raise AssertionError(f'{name}: not exactly one program among '
                                     f'the package files: {files}')
            self.programs[name] = files[0]
        return self.programs[name]

    def check(self, *arguments, user=None, group=None):
        """velmora-check --json, as root or as `user`; its report, whose
        verdict must carry the exit code it ended with (0 a request, 1 a
        veto, 3 a request as far as that user can see)."""
        argv = [self.program('velmora-check'), '--json']
        if arguments:
            argv += ['--'] + list(arguments)
        if user:
            argv = as_user(argv, user, group)
        result = self.machine.run(argv, check=False)
        if result.rc not in (0, 1, 3):
            raise AssertionError(f'velmora-check failed:\n{result!r}')
        report = json.loads(result.out)
        # The /opt package's velmora-check (1.0.0) gave no verdict.
        verdict = report.get('verdict', {'exit_code': result.rc})
        if verdict['exit_code'] != result.rc:
            raise AssertionError(f'velmora-check ended with {result.rc}, its '
                                 f'verdict says {report["verdict"]}')
        return report
