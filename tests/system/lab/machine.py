"""The guest machine: QEMU under TCG, watched through QMP and driven through
the agent on a virtio-serial port.

Each machine has a folder of its own holding a qcow2 overlay over the cached
image (the image is never written), a swap disk, the sockets and one
console log per boot. A boot has a time limit after which QEMU is killed.
"""

import ctypes
import os
import queue
import shlex
import signal
import subprocess
import threading
import time

from lab.channels import Agent, LabError, Qmp

MEMORY_MIB = 1024
SWAP_MIB = 1536
AGENT_PORT = 'org.velmora.lab'
# Drivers the guest would load for devices or processor features the cases
# never use; each costs boot time under TCG.
UNUSED_MODULES = (
    'kvm', 'kvm_amd', 'kvm_intel', 'ccp', 'irqbypass', 'pcspkr', 'bochs',
    'drm', 'drm_kms_helper', 'ata_piix', 'ata_generic', 'libata', 'sr_mod',
    'cdrom', 'sg', 'i2c_piix4', 'serio_raw', 'aesni_intel', 'sha512_ssse3',
    'sha256_ssse3', 'sha1_ssse3', 'ghash_clmulni_intel', 'crct10dif_pclmul',
    'crc32_pclmul', 'efi_pstore', 'dm_mod', 'powernow_k8')


def _die_with_parent():
    # QEMU goes when the suite does, however it ends.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Result:
    def __init__(self, argv, reply):
        self.argv = argv
        self.rc = reply.get('rc')
        self.out = reply.get('out', '')
        self.err = reply.get('err', '')

    def __repr__(self):
        return (f'$ {shlex.join(self.argv)}\n[exit {self.rc}]\n'
                f'{self.out}{self.err}')


class Machine:
    """One guest: its disks, and QEMU while it runs."""

    def __init__(self, image, payload, folder, name, boot_limit=900):
        self.image = image
        self.payload = payload
        self.folder = os.path.join(folder, name)
        self.name = name
        self.boot_limit = boot_limit
        self.boots = 0
        self.proc = None
        self.qmp = None
        self.agent = None
        self.boot_id = None
        # When the guest last booted, resumed or woke (time.monotonic()):
        # the idle gate counts its idle time from the last wake.
        self.woke_at = 0.0
        os.makedirs(self.folder)
        self.overlay = os.path.join(self.folder, 'root.qcow2')
        self.swap = os.path.join(self.folder, 'swap.img')
        subprocess.run(
            ['qemu-img', 'create', '-q', '-f', 'qcow2', '-F', 'raw', '-b',
             os.path.join(image, 'root.img'), self.overlay], check=True)
        with open(self.swap, 'wb') as f:
            f.truncate(SWAP_MIB * 2**20)
        subprocess.run(['mkswap', '-q', '-L', 'lab-swap', self.swap],
                       check=True)

    # --- QEMU -----------------------------------------------------------

    def console_path(self, boot=None):
        return os.path.join(self.folder, f'console-{boot or self.boots}.log')

    def command_line(self):
        qmp = os.path.join(self.folder, 'qmp.sock')
        agent = os.path.join(self.folder, 'agent.sock')
        kernel_args = ('root=/dev/vda rw console=ttyS0,115200 '
                       'resume=/dev/vdc no_console_suspend loglevel=4 '
                       'mitigations=off fsck.mode=skip '
                       'module_blacklist=' + ','.join(UNUSED_MODULES))
        return [
            'qemu-system-x86_64', '-accel', 'tcg', '-machine', 'pc',
            # QEMU 7.2's TCG returns wrongly to 32-bit user code with SMAP
            # on, and every 32-bit Wine process dies.
            '-cpu', 'max,smap=off',
            '-m', str(MEMORY_MIB), '-smp', '1',
            # No network, floppy or CD drive; a VGA text console for tty1.
            '-nodefaults', '-vga', 'std', '-display', 'none', '-nic', 'none',
            '-no-reboot',
            '-global', 'PIIX4_PM.disable_s3=0',
            '-global', 'PIIX4_PM.disable_s4=0',
            '-kernel', os.path.join(self.image, 'vmlinuz'),
            '-initrd', os.path.join(self.image, 'initrd.img'),
            '-append', kernel_args,
            '-drive', f'file={self.overlay},format=qcow2,if=virtio,'
                      'cache=unsafe',
            '-drive', f'file={self.payload},format=raw,if=virtio,'
                      'readonly=on',
            '-drive', f'file={self.swap},format=raw,if=virtio,cache=unsafe',
            '-device', 'virtio-serial-pci',
            '-chardev', f'socket,id=agent,path={agent},server=on,wait=off',
            '-device', f'virtserialport,chardev=agent,name={AGENT_PORT}',
            '-qmp', f'unix:{qmp},server=on,wait=off',
            '-serial', 'file:' + self.console_path(),
        ]

    def start(self, ready_timeout=300):
        """Boots (or, after a hibernation, resumes) and waits for the agent;
        returns the seconds it took."""
        if self.proc:
            raise LabError('already running')
        self.boots += 1
        started = time.monotonic()
        for sock in ('qmp.sock', 'agent.sock'):
            if os.path.exists(os.path.join(self.folder, sock)):
                os.remove(os.path.join(self.folder, sock))
        self.stderr = open(os.path.join(self.folder, 'qemu.log'), 'ab')
        self.proc = subprocess.Popen(self.command_line(),
                                     stdin=subprocess.DEVNULL,
                                     stdout=self.stderr, stderr=self.stderr,
                                     preexec_fn=_die_with_parent)
        self.watchdog = threading.Timer(self.boot_limit, self._time_up)
        self.watchdog.daemon = True
        self.watchdog.start()
        self.timed_out = False
        deadline = time.monotonic() + 30
        self.qmp = Qmp(os.path.join(self.folder, 'qmp.sock'), deadline)
        self.agent = Agent(os.path.join(self.folder, 'agent.sock'), deadline)
        # Asked again and again: a booting guest answers once its agent
        # runs, a resumed one at once (its agent never stopped).
        self.boot_id = self.hello(ready_timeout)
        if self.boot_id is None:
            why = (self.qemu_ended(f'the boot of {self.name}') or
                   f'{self.name}: the guest agent did not answer within '
                   f'{ready_timeout} s')
            raise LabError(why + '\n' + self.console_tail())
        self.woke_at = time.monotonic()
        return time.monotonic() - started

    def qemu_ended(self, during):
        """If QEMU has ended, how, for a guest that fell silent: a signal or
        an exit code of QEMU's own is said to be a crash of the lab, which
        nothing here runs again. None while QEMU runs. (The guest's channels
        close a moment before QEMU's exit can be seen, hence the wait.)"""
        if not self.proc:
            return None
        try:
            code = self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            return None
        log = os.path.join(self.folder, 'qemu.log')
        if self.timed_out:
            how = f'killed at the time limit of {self.boot_limit} s'
        elif code == 0:
            how = 'the guest powered off'
        elif code < 0:
            how = (f'killed by {signal.Signals(-code).name}: a crash of '
                   f'the lab, not a finding about Velmora')
        else:
            how = (f'exit code {code}: a failure of QEMU, not a finding '
                   f'about Velmora')
        return f'QEMU ended during {during} ({how}); its log: {log}'

    def _time_up(self):
        self.timed_out = True
        if self.proc and self.proc.poll() is None:
            self.proc.kill()

    def hello(self, timeout):
        """The boot id the agent reports, asked again every few seconds
        until `timeout`; None if it never answers."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ident = self.agent.send({'hello': True})
            reply = self.agent.reply(ident, min(5, deadline - time.monotonic()))
            if reply:
                return reply['boot_id']
            if self.proc.poll() is not None:
                return None
        return None

    def wait_exit(self, timeout):
        """Waits for QEMU to end by itself (the guest powered off); True if
        it did."""
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return False
        self._closed()
        return True

    def stop(self):
        """Ends QEMU, politely if the guest still listens."""
        if not self.proc:
            return
        if self.proc.poll() is None:
            try:
                self.qmp.command('quit')
            except (LabError, OSError, queue.Empty):
                pass
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._closed()

    def _closed(self):
        self.watchdog.cancel()
        if self.qmp:
            self.last_events = self.qmp.events
        for conn in (self.qmp, self.agent):
            if conn:
                conn.close()
        self.qmp = self.agent = None
        self.proc = None
        self.stderr.close()

    # --- What the host sees ---------------------------------------------

    def status(self):
        return self.qmp.command('query-status')['status']

    def wait_status(self, wanted, timeout):
        """Polls QMP's run state until it is `wanted`; returns the states
        seen, the last one first."""
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            state = self.status()
            if not seen or seen[-1] != state:
                seen.append(state)
            if state == wanted or time.monotonic() > deadline:
                return list(reversed(seen))
            time.sleep(0.2)

    def stays(self, wanted, seconds):
        """True if the run state is `wanted` throughout `seconds`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.status() != wanted:
                return False
            time.sleep(0.25)
        return self.status() == wanted

    def console_tail(self, lines=80):
        text = []
        for boot in range(1, self.boots + 1):
            try:
                with open(self.console_path(boot), 'rb') as f:
                    text.append(f'--- console, boot {boot} ---\n'
                                + f.read().decode('utf-8', 'replace'))
            except OSError:
                pass
        joined = '\n'.join(text).splitlines()
        if self.timed_out:
            joined.append(f'(killed at the time limit of {self.boot_limit} s)')
        return '\n'.join(joined[-lines:])

    # --- Commands in the guest ------------------------------------------

    def start_command(self, argv, timeout=120, env=None, input=None):
        return self.agent.send({'argv': list(argv), 'timeout': timeout,
                                'env': env or {}, 'input': input})

    def finish_command(self, ident, argv, timeout):
        reply = self.agent.reply(ident, timeout)
        if reply is None:
            raise LabError(self.qemu_ended(shlex.join(argv)) or
                           f'no answer from the guest to {shlex.join(argv)} '
                           f'within {timeout} s')
        return Result(argv, reply)

    def run(self, argv, timeout=120, check=True, env=None, input=None):
        """Runs argv (a list, or a string for sh -c) in the guest as root."""
        if isinstance(argv, str):
            argv = ['sh', '-c', argv]
        ident = self.start_command(argv, timeout, env, input)
        result = self.finish_command(ident, argv, timeout + 30)
        if check and result.rc != 0:
            raise LabError(f'failed in the guest:\n{result!r}')
        return result

    def journal(self, *args):
        """The journal of this boot, or as much as the agent can give."""
        try:
            return self.run(['journalctl', '-b', '--no-pager', '-o',
                             'short-monotonic'] + list(args),
                            timeout=60, check=False).out
        except (LabError, OSError) as e:
            return f'(journal not available: {e})'
