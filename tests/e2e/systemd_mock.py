"""python-dbusmock's systemd template on a private bus, given what the
programs ask of systemd: LoadUnit (which systemd offers every user) and the
properties of the units the tests add."""

import os
import subprocess
import time

import dbus

import harness

SYSTEMD = 'org.freedesktop.systemd1'
SYSTEMD_PATH = '/org/freedesktop/systemd1'
SYSTEMD_MANAGER = SYSTEMD + '.Manager'
UNIT = SYSTEMD + '.Unit'


class MockSystemd:
    """python-dbusmock's systemd on `bus`, with LoadUnit as systemd has it:
    the unit's object path, or NoSuchUnit for a unit without a file."""

    def __init__(self, address, connection, folder):
        self.log = open(os.path.join(folder, 'systemd-mock.log'), 'wb')
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
        self.process = subprocess.Popen(
            [harness.PYTHON, '-m', 'dbusmock', '--system', '--template',
             'systemd'],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            env=env, preexec_fn=harness.die_with_harness)
        self.connection = connection
        try:
            deadline = time.monotonic() + harness.STARTUP_SECONDS
            while not connection.name_has_owner(SYSTEMD):
                if (self.process.poll() is not None
                        or time.monotonic() > deadline):
                    raise RuntimeError('the mock systemd did not start')
                time.sleep(0.05)
            self.mock = dbus.Interface(
                connection.get_object(SYSTEMD, SYSTEMD_PATH), harness.MOCK)
            self.mock.AddMethod(SYSTEMD_MANAGER, 'ResetUnits', '', '',
                                'self.units.clear()')
            self.mock.AddMethod(
                SYSTEMD_MANAGER, 'LoadUnit', 's', 'o',
                'if args[0] not in self.units:\n'
                '    raise dbus.exceptions.DBusException(\n'
                '        "Unit " + args[0] + " not found.",\n'
                '        name="org.freedesktop.systemd1.NoSuchUnit")\n'
                'ret = self.units[args[0]]')
        except BaseException:
            self.close()
            raise
        self.units = []

    def add_unit(self, name, unit, typed_interface, typed):
        """A unit with the Unit properties `unit` and the properties
        `typed` of its own interface (Timer, Service)."""
        self.mock.AddMockUnit(name)
        path = f'{SYSTEMD_PATH}/unit/{name.replace(".", "_")}'
        mock = dbus.Interface(self.connection.get_object(SYSTEMD, path),
                              harness.MOCK)
        # The template gives every unit LoadState and ActiveState.
        given = ('LoadState', 'ActiveState')
        mock.UpdateProperties(UNIT, {k: v for k, v in unit.items()
                                     if k in given})
        mock.AddProperties(UNIT, {k: v for k, v in unit.items()
                                  if k not in given})
        if typed:
            mock.AddProperties(typed_interface, typed)
        self.units.append(path)

    def add_sleep_target(self, state, inactive_since_usec):
        """sleep.target in ActiveState `state`, last made inactive at
        `inactive_since_usec` of CLOCK_MONOTONIC (0: never, as after a boot
        with no sleep since)."""
        self.add_unit('sleep.target', {
            'ActiveState': state,
            'InactiveEnterTimestampMonotonic': dbus.UInt64(
                inactive_since_usec)}, UNIT, {})

    def clear(self):
        for path in self.units:
            self.mock.RemoveObject(path)
        self.units = []
        self.connection.get_object(SYSTEMD, SYSTEMD_PATH).ResetUnits(
            dbus_interface=SYSTEMD_MANAGER)

    def close(self):
        harness.stop(self.process)
        self.log.close()
