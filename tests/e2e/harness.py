"""Helpers for running a built program in a fresh temporary directory."""

import os
import signal
import subprocess
import tempfile
import time


class Workdir:
    """A temporary current directory that removes itself."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="square-")
        self.path = self._tmp.name

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._tmp.cleanup()

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        with open(self.file(name), "wb") as f:
            f.write(data)

    def read(self, name):
        """The bytes of a file, or None when it does not exist."""
        try:
            with open(self.file(name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None


def run(argv, cwd, timeout=20, **kwargs):
    """Runs to the end; answers (exit status, stdout bytes). Death by a signal is negative."""
    done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout, **kwargs)
    return done.returncode, done.stdout


def start(argv, cwd, **kwargs):
    return subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, **kwargs)


def wait_until_blocked(proc, timeout=10):
    """Waits until the process sleeps in the kernel (blocked in a request)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{proc.pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            return
        if state == "S":
            time.sleep(0.05)  # and still asleep a moment later: it is waiting for data
            with open(f"/proc/{proc.pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "S":
                    return
        time.sleep(0.01)
    raise AssertionError("the program never blocked")


def interrupt(proc):
    proc.send_signal(signal.SIGINT)
