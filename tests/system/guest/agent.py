#!/usr/bin/env python3
"""The guest's end of the lab: runs the host's commands and sends back what
they printed, over a virtio-serial port.

    agent.py PORT

One JSON object a line in each direction. The host sends
{"id": N, "argv": [...], "timeout": S, "env": {...}, "input": "..."} and
gets {"id": N, "rc": R, "out": "...", "err": "..."} back once the command
ends (rc is null when it was killed at its time limit). Commands run side by
side, so a long one never holds up the next. Asked {"id": N, "hello": true},
the agent answers with the boot's id, which shows the host whether the
machine it talks to is still the same boot.

The port outlives a suspend and a hibernation: while the host's side is
away (QEMU restarting) reads return nothing and writes fail, and the agent
waits for it to come back.
"""

import json
import os
import subprocess
import sys
import threading
import time


def boot_id():
    with open('/proc/sys/kernel/random/boot_id') as f:
        return f.read().strip()


class Port:
    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR)
        self.lock = threading.Lock()

    def send(self, message):
        data = (json.dumps(message) + '\n').encode()
        with self.lock:
            while data:
                try:
                    data = data[os.write(self.fd, data):]
                except OSError:
                    # The host is not there: what it would have read is
                    # lost, and it asks again.
                    return

    def lines(self):
        pending = b''
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                chunk = b''
            if not chunk:
                time.sleep(0.2)
                continue
            pending += chunk
            while b'\n' in pending:
                line, pending = pending.split(b'\n', 1)
                if line.strip():
                    yield line


def run(port, request):
    reply = {'id': request['id']}
    env = dict(os.environ)
    env.update(request.get('env') or {})
    try:
        proc = subprocess.Popen(
            request['argv'], env=env, start_new_session=True,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
    except OSError as e:
        port.send(dict(reply, rc=127, out='', err=str(e)))
        return
    try:
        out, err = proc.communicate(
            (request.get('input') or '').encode(), timeout=request['timeout'])
        reply['rc'] = proc.returncode
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, 9)
        out, err = proc.communicate()
        reply['rc'] = None
    reply['out'] = out.decode('utf-8', 'replace')
    reply['err'] = err.decode('utf-8', 'replace')
    port.send(reply)


def main():
    port = Port(sys.argv[1])
    for line in port.lines():
        try:
            request = json.loads(line)
        except ValueError:
            continue
        if request.get('hello'):
            port.send({'id': request['id'], 'boot_id': boot_id()})
        else:
            threading.Thread(target=run, args=(port, request),
                             daemon=True).start()


if __name__ == '__main__':
    main()
