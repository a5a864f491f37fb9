"""Helpers for running a built program in a fresh temporary directory."""

import fcntl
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


# A command put in front of every program run() starts, such as valgrind.
WRAPPER = os.environ.get("SQUARE_WRAPPER", "").split()


def session_members(leader):
    """The processes of the session that process `leader` began, whatever their group or
    parent now."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(fields[3]) == leader:  # state, ppid, pgrp, session
            members.append(int(entry))
    return members


def end_session(proc):
    """Ends `proc`, started in a session of its own (start_new_session), with every process of
    that session: a tracer's tracee, an emulator's or a debugger's programs, a program's own.
    Reaps `proc` and reads what is left of its pipes."""
    # Stopped first, so that none of them starts another while they are killed.
    for signal_number in (signal.SIGSTOP, signal.SIGKILL):
        for pid in session_members(proc.pid):
            try:
                os.kill(pid, signal_number)
            except ProcessLookupError:
                pass
    proc.kill()
    try:
        proc.communicate()
    except ValueError:  # its pipes were read to the end already
        proc.wait()


def start_process(argv, **kwargs):
    """subprocess.Popen, in a session of its own, which finish(), wait_to_end() and end_session()
    end whole."""
    return subprocess.Popen(argv, start_new_session=True, **kwargs)


def wait_to_end(proc, timeout):
    """proc.wait, for a process of start_process: one still running after `timeout` seconds
    is ended with its whole session, and TimeoutExpired raised."""
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        end_session(proc)
        raise


def finish(proc, timeout, input=None):
    """proc.communicate, for a process started in a session of its own: one that is still
    running after `timeout` seconds is ended with its whole session, and TimeoutExpired
    raised."""
    try:
        return proc.communicate(input, timeout=timeout)
    except subprocess.TimeoutExpired:
        end_session(proc)
        raise


def run_process(argv, timeout=None, check=False, input=None, **kwargs):
    """subprocess.run, in a session of its own: a run still going after `timeout` seconds is
    ended with every process it started (finish), and TimeoutExpired raised. Every suite runs
    what it starts through it, or through start_process and finish."""
    if input is not None:
        kwargs["stdin"] = subprocess.PIPE
    with start_process(argv, **kwargs) as proc:
        out, err = finish(proc, timeout, input)
    if check and proc.returncode != 0:
        raise subprocess.CalledProcessError(proc.returncode, argv, out, err)
    return subprocess.CompletedProcess(argv, proc.returncode, out, err)


def run(argv, cwd, timeout=60, **kwargs):
    """Runs to the end; answers (exit status, stdout bytes). Death by a signal is negative."""
    done = run_process(WRAPPER + list(argv), timeout, cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    return done.returncode, done.stdout


def start(argv, cwd, **kwargs):
    """Starts the program in a session of its own; finish() ends it."""
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    return start_process(WRAPPER + list(argv), cwd=cwd, **kwargs)


# Becomes user nobody before the program starts.
AS_NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]


def run_as_nobody(program, cwd, env=None):
    """Runs `program` as user nobody in `cwd`, which anyone may then write in; the tool or
    emulator of WRAPPER comes after setpriv, so that it runs as nobody too. Answers (exit
    status, stdout bytes)."""
    os.chmod(cwd, 0o777)
    done = run_process(AS_NOBODY + WRAPPER + [program], 60, cwd=cwd, env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL)
    return done.returncode, done.stdout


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


def filled_pipe(write_end):
    """Fills a pipe (or FIFO) to the brim, its size made one page; answers how many bytes it
    holds. The end is left blocking."""
    fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
    os.set_blocking(write_end, False)
    filler = 0
    try:
        while True:
            filler += os.write(write_end, b"x" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    return filler


def interrupt(proc):
    proc.send_signal(signal.SIGINT)


def break_once_blocked(proc):
    """Interrupts `proc` once it waits in a request, and lets it end. Answers (exit status,
    stdout bytes)."""
    wait_until_blocked(proc)
    interrupt(proc)
    out, _ = finish(proc, 20)
    return proc.returncode, out


def break_while_waiting(argv, cwd, fifo, sent):
    """Starts the program with `fifo` (a FIFO in cwd) as its input, sends `sent`, and
    interrupts it once it waits for more. Answers (exit status, stdout bytes)."""
    proc = start(argv, cwd)
    writer = os.open(os.path.join(cwd, fifo), os.O_WRONLY)
    try:
        os.write(writer, sent)
        return break_once_blocked(proc)
    finally:
        os.close(writer)


# The test suites that use strace are registered only where it is installed.
STRACE = os.environ.get("STRACE", "strace")


def traced_requests(argv, cwd, **kwargs):
    """Runs under strace; answers the system calls made, each as (name, text of the call)."""
    log = os.path.join(cwd, "..", os.path.basename(cwd) + ".strace")
    run_process([STRACE, "-qq", "-o", log, "--"] + list(argv), 60, cwd=cwd,
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                **kwargs)
    calls = []
    with open(log) as f:
        for line in f:
            name = line.split("(", 1)[0]
            if name and not line.startswith(("+++", "---")):
                calls.append((name, line.rstrip("\n")))
    os.unlink(log)
    return calls


def run_injected(argv, cwd, path, syscall, nth, fault, timeout=60, **kwargs):
    """Runs with strace failing the nth call of `syscall` made on the file `path` (counted
    on that file alone), or with nth "N+" the Nth and every later one; fault is "error=EIO",
    "retval=1" or "signal=SIGINT". Answers (exit status, stdout bytes) of the program."""
    status, out, _ = run_injected_traced(argv, cwd, path, syscall, nth, fault, timeout, **kwargs)
    return status, out


def run_injected_traced(argv, cwd, path, syscall, nth, fault, timeout=60, stdout=subprocess.PIPE,
                        **kwargs):
    """As run_injected, and answers the traced calls of `syscall` on `path` too, each as its
    line of strace's log. `stdout` is where the program's standard output goes."""
    log = os.path.join(cwd, "..", os.path.basename(cwd) + ".inject")
    # The name as the program gives it matches its open; the full name matches the calls on
    # its descriptor, also when the file does not exist yet.
    full_path = os.path.join(os.path.realpath(cwd), path)
    done = run_process(
        [STRACE, "-qq", "-o", log, "-P", path, "-P", full_path, "-e", f"trace={syscall}",
         "-e", f"inject={syscall}:{fault}:when={nth}", "--"] + list(argv), timeout,
        cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE, **kwargs)
    with open(log) as f:
        calls = f.read().splitlines()
    os.unlink(log)
    return done.returncode, done.stdout, calls


def run_with_break_at(argv, cwd, syscall, nth, timeout=60, **kwargs):
    """Runs under strace with SIGINT delivered as the nth call of `syscall` begins: the
    signal lands at that request, deterministically. Answers (exit status, stdout bytes);
    death by a signal is negative."""
    done = run_process(
        [STRACE, "-qq", "-o", "/dev/null", "-e", f"trace={syscall}",
         "-e", f"inject={syscall}:signal=SIGINT:when={nth}", "--"] + list(argv), timeout,
        cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        **kwargs)
    return done.returncode, done.stdout


def requests_on(calls, filename):
    """The calls made on one file: its open and every later call on the descriptor that open
    gave, up to its close. Each comes as (syscall name, which call of that name on this file
    it is, counted from 1, text of the call)."""
    counts, found, fd = {}, [], None
    for name, text in calls:
        if fd is None:
            if f'"{filename}"' in text and name in ("open", "openat"):
                counts[name] = counts.get(name, 0) + 1
                found.append((name, counts[name], text))
                result = text.rsplit("=", 1)[1].split()[0]
                if not result.startswith("-"):
                    fd = result
            continue
        args = text.split("(", 1)[1]
        if args.startswith(fd + ",") or args.startswith(fd + ")"):
            counts[name] = counts.get(name, 0) + 1
            found.append((name, counts[name], text))
            if name == "close":
                break
    return found
