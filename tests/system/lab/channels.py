"""The two channels to a running guest: QEMU's machine protocol (QMP) and
the guest agent's virtio-serial port, both Unix sockets of QEMU's carrying
one JSON object a line."""

import json
import queue
import socket
import threading
import time


class LabError(Exception):
    pass


class LineSocket:
    """A Unix socket to QEMU that yields JSON objects, one a line."""

    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise LabError(f'could not connect to {path}')
                time.sleep(0.05)
        self.lock = threading.Lock()
        self.messages = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b''
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b''
            if not chunk:
                self.messages.put(None)
                return
            pending += chunk
            while b'\n' in pending:
                line, pending = pending.split(b'\n', 1)
                try:
                    self.messages.put(json.loads(line))
                except ValueError:
                    pass

    def send(self, message):
        with self.lock:
            self.sock.sendall((json.dumps(message) + '\n').encode())

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class Qmp:
    """QEMU's machine protocol: commands and the events seen so far."""

    def __init__(self, path, deadline):
        self.conn = LineSocket(path, deadline)
        self.events = []
        self.replies = queue.Queue()
        self.changed = threading.Condition()
        greeting = self.conn.messages.get(timeout=30)
        if not greeting or 'QMP' not in greeting:
            raise LabError(f'no QMP greeting: {greeting}')
        threading.Thread(target=self._dispatch, daemon=True).start()
        self.command('qmp_capabilities')

    def _dispatch(self):
        while True:
            message = self.conn.messages.get()
            if message is None:
                self.replies.put(None)
                with self.changed:
                    self.events.append({'event': 'QMP-CLOSED',
                                        'at': time.monotonic()})
                    self.changed.notify_all()
                return
            if 'event' in message:
                with self.changed:
                    self.events.append(dict(message, at=time.monotonic()))
                    self.changed.notify_all()
            else:
                self.replies.put(message)

    def command(self, name, **arguments):
        message = {'execute': name}
        if arguments:
            message['arguments'] = arguments
        self.conn.send(message)
        reply = self.replies.get(timeout=30)
        if reply is None:
            raise LabError(f'QMP closed during {name}')
        if 'error' in reply:
            raise LabError(f'QMP {name}: {reply["error"]}')
        return reply.get('return')

    def wait_event(self, names, after, timeout):
        """The first event named in `names` seen after `after` (a
        time.monotonic() value), or None at the time limit."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for event in self.events:
                    if event['at'] >= after and event['event'] in names:
                        return event
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)

    def close(self):
        self.conn.close()


class Agent:
    """The guest agent's channel: numbered requests, replies by number."""

    def __init__(self, path, deadline):
        self.conn = LineSocket(path, deadline)
        self.next_id = 0
        self.replies = {}
        self.changed = threading.Condition()
        threading.Thread(target=self._dispatch, daemon=True).start()

    def _dispatch(self):
        while True:
            message = self.conn.messages.get()
            with self.changed:
                if message is None:
                    self.replies['closed'] = True
                elif 'id' in message:
                    self.replies[message['id']] = message
                self.changed.notify_all()
            if message is None:
                return

    def _wait(self, test, timeout):
        deadline = time.monotonic() + timeout
        with self.changed:
            while not test():
                left = deadline - time.monotonic()
                if left <= 0 or 'closed' in self.replies:
                    return False
                self.changed.wait(left)
            return True

    def send(self, message):
        with self.changed:
            self.next_id += 1
            ident = self.next_id
        self.conn.send(dict(message, id=ident))
        return ident

    def reply(self, ident, timeout):
        if not self._wait(lambda: ident in self.replies, timeout):
            return None
        with self.changed:
            return self.replies.pop(ident)

    def close(self):
        self.conn.close()
