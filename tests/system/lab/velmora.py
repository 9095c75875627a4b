"""Velmora in the guest, installed and set up the way README.md tells users
to. The one place that knows the package's layout and the set-up commands:
when either changes, this file changes, and the cases stay as they are.
"""

import json
import shlex

CONFIG = '/etc/velmora/Velmora.ini'
# What `systemctl edit` writes.
SERVICE_DROPIN = '/etc/systemd/system/velmora.service.d/override.conf'
TIMER_DROPIN = '/etc/systemd/system/velmora.timer.d/override.conf'
# The package's own copy of the units, for the layout that has them linked
# by hand from its folder.
LINKED_UNITS = '/opt/velmora/systemd'

USER = 'lab'


def as_user(argv, user=USER):
    """argv run as an ordinary user: no login, so no session of its own."""
    return ['setpriv', f'--reuid={user}', f'--regid={user}', '--init-groups',
            '--reset-env'] + list(argv)


class Velmora:
    def __init__(self, machine):
        self.machine = machine
        self.programs = {}

    def install(self, deb, reinstall=False):
        """`apt install ./velmora_….deb`, as the README says; `reinstall`
        for a package of the version already installed, which apt would
        otherwise leave alone."""
        folder, name = deb.rsplit('/', 1)
        flags = '--reinstall ' if reinstall else ''
        self.machine.run(
            f'cd {shlex.quote(folder)} && apt install -y -q {flags}'
            f'./{shlex.quote(name)}',
            timeout=300, env={'DEBIAN_FRONTEND': 'noninteractive'})
        self.programs = {}

    def version(self):
        return self.machine.run(
            ['dpkg-query', '-W', '-f=${Version}', 'velmora']).out

    def schedule(self):
        """Turns the timer on, as the README's "Scheduling" says."""
        if self.machine.run(['test', '-e', f'{LINKED_UNITS}/velmora.service'],
                            check=False).rc == 0:
            self.machine.run(['systemctl', 'link',
                              f'{LINKED_UNITS}/velmora.service'])
            self.machine.run(['systemctl', 'enable', '--now',
                              f'{LINKED_UNITS}/velmora.timer'])
        else:
            self.machine.run(['systemctl', 'enable', '--now', 'velmora.timer'])

    def program(self, name='velmora'):
        """The installed program `name` (velmora, velmora-check,
        velmora-idle)."""
        if name not in self.programs:
            files = self.machine.run(
                f'for f in $(dpkg -L velmora); do [ -f "$f" ] && '
                f'[ ! -L "$f" ] && [ -x "$f" ] && [ "${{f##*/}}" = {name} ] '
                f'&& echo "$f"; '
                f'done; true').out.split()
            if len(files) != 1:
                raise AssertionError(f'{name}: not exactly one program among '
                                     f'the package files: {files}')
            self.programs[name] = files[0]
        return self.programs[name]

    def set_service(self, text):
        """The service's drop-in, as `systemctl edit velmora.service` keeps
        it; None removes it."""
        self._dropin(SERVICE_DROPIN, text)

    def set_timer(self, text):
        self._dropin(TIMER_DROPIN, text)

    def _dropin(self, path, text):
        if text is None:
            self.machine.run(['rm', '-f', path])
        else:
            self.machine.run(['mkdir', '-p', path.rsplit('/', 1)[0]])
            self.machine.run(['tee', path], input=text)
        self.machine.run(['systemctl', 'daemon-reload'])

    def add_filters(self, *lines):
        """Appends filter lines to the [filters] section of the shipped
        configuration (its last section)."""
        self.machine.run(['tee', '-a', CONFIG],
                         input=''.join(line + '\n' for line in lines))

    def check(self, *arguments, user=None):
        """velmora-check --json, as root or as `user`; its report."""
        argv = [self.program('velmora-check'), '--json']
        if arguments:
            argv += ['--'] + list(arguments)
        if user:
            argv = as_user(argv, user)
        result = self.machine.run(argv, check=False)
        if result.rc not in (0, 1):
            raise AssertionError(f'velmora-check failed:\n{result!r}')
        return json.loads(result.out)
