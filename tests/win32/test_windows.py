"""The Windows program under Wine, beyond the shared cases: every kernel32 request on its files
failed in turn through the test build's import-slot injector (square_inject.exe), the keyboard
break as Wine delivers it (a SIGINT to the Wine process becomes CTRL_C_EVENT), and real faults
of the file system. Under Wine a break cannot end a request that waits (CancelSynchronousIo
fails there), so the tests supply the data that ends the wait and check that the break is
taken when the request returns. Expected outcomes come from the tests' table of errors
(tests/cases/errors.cases) and of outcomes (tests/cases/outcomes.cases).

SQUARE is square.exe, SQUARE_INJECT square_inject.exe, SQUARE_WRAPPER the Wine command."""

import concurrent.futures
import os
import shutil
import signal
import socket
import subprocess
import time
import unittest

import cases
import host_errors
from permissions import PermissionCases
import outcome
from harness import (AS_NOBODY, WRAPPER, Workdir, end_session, filled_pipe, finish, run,
                     run_as_nobody, run_process, start_process, wait_to_end)

SQUARE = os.environ.get("SQUARE", "square.exe")
LAUNCHER = os.environ.get("BREAK_LAUNCHER", "break_launcher.exe")
INJECT = os.environ.get("SQUARE_INJECT", "square_inject.exe")
SITES, _ = cases.load()

# Win32 errors that the matrix gives each request, one or more of each class of the table of
# errors.
WIN32_ERRORS = [0, 2, 3, 4, 5, 6, 19, 21, 23, 25, 29, 30, 31, 32, 33, 34, 38, 39, 50, 87, 109,
                112, 161, 267, 995, 1117, 1167]
FUNCTIONS = {"CreateFileA", "ReadFile", "WriteFile", "CloseHandle", "GetFileType"}


def code_of(error):
    """The program's code for a Win32 error, from the tests' table of errors."""
    return host_errors.code_of("win32", error)


report = cases.report


def run_injected(directory, fault, device=None):
    env = dict(os.environ, SQUARE_FAULT=fault)
    if device:
        env["SQUARE_CHARACTER_DEVICE"] = device
    done = run_process(WRAPPER + [INJECT], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return done.returncode, done.stdout, done.stderr


def requests_of(data, device=None):
    """The calls of an undisturbed run: (function, file, nth of that pair)."""
    with Workdir() as d:
        d.write("input.txt", data)
        _, _, trace = run_injected(d.path, "trace", device)
    counts, found = {}, []
    for line in trace.decode(errors="replace").splitlines():
        words = line.split()
        if len(words) != 2 or words[0] not in FUNCTIONS:
            continue  # Wine's own words
        function, file = words
        counts[(function, file)] = counts.get((function, file), 0) + 1
        found.append((function, file, counts[(function, file)]))
    return found


def expected_run(data, requests, index, error, device):
    """(status, standard output, "output.txt") when call `index` fails with `error`."""
    function, file, nth = requests[index]
    if function == "WriteFile" and file == "stdout":
        want = outcome.faulted(data, "report", "fails", written=nth - 1)
    else:
        want = expected(data, function, file, nth, error, device)
    return want.status, outcome.report(want, SITES), want.output


def expected(data, function, file, nth, error, device):
    """The outcome when the nth call of `function` on `file` fails with `error` ("short": a
    write that takes one byte fewer)."""
    if function == "GetFileType" or file == "stdout":
        return outcome.normal(data)  # not examined: no device, or a request that may wait
    if function == "CreateFileA":
        step = "open_input" if file == "input.txt" else "open_output"
        return outcome.failed(data, step, code_of(error))
    if function == "ReadFile":
        if error in (109, 38):  # a broken pipe, the end of the file: the data ends there
            return outcome.data_ends_at_read(data, nth)
        return outcome.failed(data, "read", code_of(error), nth)
    if function == "CloseHandle":
        step = "close_input" if file == "input.txt" else "close_output"
        return outcome.failed(data, step, code_of(error))
    if error == "short":
        return outcome.short_write(data, device)
    return outcome.failed(data, "write" if device else "spill", code_of(error))


def injected_run(data, fault, device):
    """One run of the injector in a directory of its own: (status, stdout, stderr, output)."""
    with Workdir() as d:
        d.write("input.txt", data)
        d.write("output.txt", b"previous")
        status, out, err = run_injected(d.path, fault, device)
        return status, out, err, d.read("output.txt")


class KernelRequests(unittest.TestCase):
    def check_matrix(self, device=None):
        plan = []  # (label, function, data, fault, expected outcome)
        for data in outcome.MATRIX_INPUTS:
            requests = requests_of(data, device)
            self.assertIn(("ReadFile", "input.txt", 1), requests)
            for index, (function, file, nth) in enumerate(requests):
                errors = list(WIN32_ERRORS) + (["short"] if function == "WriteFile" else [])
                for error in errors:
                    want = expected_run(data, requests, index, error, device)
                    plan.append((f"{data[:12]!r} {function} {file} #{nth} {error}", function,
                                 data, f"{function} {file} {nth} {error}", want))
        # Wine runs take a while each: eight at a time, on the one server.
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            results = list(pool.map(lambda p: injected_run(p[2], p[3], device), plan))
        tally = {}
        for (label, function, _, _, want), (status, out, err, output) in zip(plan, results):
            with self.subTest(label):
                self.assertIn(b"fault hit", err)
                self.assertEqual((status, out, output), want)
            tally[function] = tally.get(function, 0) + 1
        print(f"\ninjected runs{' (output.txt a character device)' if device else ''}: " +
              ", ".join(f"{k} {v}" for k, v in sorted(tally.items())) + f" (total {len(plan)})")

    def test_every_request_with_every_error(self):
        self.check_matrix()

    def test_every_request_with_output_a_character_device(self):
        self.check_matrix(device="output.txt")


def wine_process_fds(proc):
    """The files the Wine process of the program holds open."""
    found = set()
    try:
        for fd in os.listdir(f"/proc/{proc.pid}/fd"):
            try:
                found.add(os.path.basename(os.readlink(f"/proc/{proc.pid}/fd/{fd}")))
            except OSError:
                pass
    except FileNotFoundError:
        pass
    return found


def wait_for(condition, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.02)
    raise AssertionError("the program never got there")


def drain(read_end):
    os.set_blocking(read_end, False)
    data = b""
    try:
        while chunk := os.read(read_end, 65536):
            data += chunk
    except BlockingIOError:
        pass
    return data


class KeyboardBreak(unittest.TestCase):
    def start(self, d, stdout=subprocess.PIPE):
        return start_process(WRAPPER + [SQUARE], cwd=d.path, stdin=subprocess.DEVNULL,
                             stdout=stdout, stderr=subprocess.DEVNULL)

    def fed_after_waiting(self, d, send_break):
        """Runs with input.txt a FIFO that sends "12 " once the read waits for data, after a
        break if `send_break`. Answers (exit status, stdout bytes, "output.txt")."""
        os.mkfifo(d.file("input.txt"))
        # Held open for writing first: under Wine a FIFO with no writer reads as empty.
        writer = os.open(d.file("input.txt"), os.O_RDWR)
        try:
            proc = self.start(d)
            wait_for(lambda: d.read("output.txt") is not None)
            if send_break:
                time.sleep(0.5)  # in the read, which waits for data
                proc.send_signal(signal.SIGINT)
                time.sleep(0.3)
            os.write(writer, b"12 ")
            out, _ = finish(proc, 30)
        finally:
            os.close(writer)
        return proc.returncode, out, d.read("output.txt")

    def test_break_while_input_waits_on_a_fifo_is_taken_when_the_read_returns(self):
        with Workdir() as d:
            self.assertEqual(self.fed_after_waiting(d, send_break=True), (255, b"", b""))

    def test_break_while_output_waits_on_a_full_fifo_lets_the_digits_through(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            os.mkfifo(d.file("output.txt"))
            reader = os.open(d.file("output.txt"), os.O_RDWR)
            try:
                filler = filled_pipe(reader)
                proc = self.start(d)
                wait_for(lambda: "output.txt" in wine_process_fds(proc) and
                         "input.txt" not in wine_process_fds(proc))
                time.sleep(0.5)  # writing the digits at the close, into the full FIFO
                proc.send_signal(signal.SIGINT)
                time.sleep(0.3)
                received = drain(reader)
                out, _ = finish(proc, 30)
                received += drain(reader)
            finally:
                os.close(reader)
            self.assertEqual((proc.returncode, out, received[filler:]), (255, b"", b"144"))

    def test_without_a_break_the_same_run_ends_normally(self):
        with Workdir() as d:
            self.assertEqual(self.fed_after_waiting(d, send_break=False), (0, b"", b"144"))

    def test_a_break_while_the_report_waits_changes_nothing(self):
        read_end, write_end = os.pipe()
        try:
            filler = filled_pipe(write_end)
            with Workdir() as d:
                d.write("input.txt", b"abc")
                proc = self.start(d, stdout=write_end)
                os.close(write_end)
                write_end = None
                wait_for(lambda: d.read("output.txt") is not None and
                         not {"input.txt", "output.txt"} & wine_process_fds(proc))
                time.sleep(0.5)  # writing the report into the full pipe
                proc.send_signal(signal.SIGINT)
                time.sleep(0.3)
                received = drain(read_end)
                status = wait_to_end(proc, 30)
                received += drain(read_end)
            self.assertEqual((status, received[filler:]), (106, report(106, "read")))
        finally:
            for fd in (read_end, write_end):
                if fd is not None:
                    os.close(fd)


def break_in_a_fault(d, pause, **env):
    """Runs the injector in `d` with `env` (its first fault a sleep), and sends a break `pause`
    seconds after that fault is hit. Answers (exit status, stdout, stderr after the hit)."""
    proc = start_process(WRAPPER + [INJECT], cwd=d.path, env=dict(os.environ, **env),
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    try:
        if proc.stderr.readline() != b"fault hit\n":
            raise AssertionError("the fault was not hit")
        time.sleep(pause)
        proc.send_signal(signal.SIGINT)
        out, err = finish(proc, 60)
    finally:
        end_session(proc)
    return proc.returncode, out, err


class LateBreakLongAfter(unittest.TestCase):
    """A break comes as the run ends (while the report's first character takes 15 s to write),
    and a later request would wait: the break handler still gives it up, as it gives up every
    request that would wait once a late break has come, however long after. Wine cannot cancel
    a real wait, so the injector makes the second character wait until it is cancelled."""

    def test_a_request_that_would_wait_15_s_after_a_late_break_gives_up(self):
        with Workdir() as d:
            d.write("input.txt", b"abc")
            status, out, _ = break_in_a_fault(
                d, 0.5, SQUARE_FAULT="WriteFile stdout 1 sleep:15000;WriteFile stdout 2 wait")
            self.assertEqual((status, out), (106, b"R"))


class BreakHandlerStaysToTheEnd(unittest.TestCase):
    """Under Wine, a process whose console handler's thread ends as it exits is now and then
    killed by the Wine server about half a second later, with no exit status of its own. The
    program's handler never returns once a break has come: here the break lands while
    output.txt is created, the run ends with 255, and the exit waits 200 ms for a handler that
    returns."""

    def test_the_handler_does_not_return_before_the_exit(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            status, out, err = break_in_a_fault(
                d, 0.1, SQUARE_FAULT="CreateFileA output.txt 1 sleep:300",
                SQUARE_WATCH_HANDLER="1")
            self.assertEqual((status, out, d.read("output.txt")), (255, b"", b""))
            self.assertNotIn(b"handler returned", err)


class ConsoleBreak(unittest.TestCase):
    """The break as a console raises it: from a program that shares the console, and from a
    terminal. In both, the input waits on a FIFO; the data that ends the wait comes after the
    break, which is taken when the read returns."""

    def waiting_on_input(self, d):
        os.mkfifo(d.file("input.txt"))
        return os.open(d.file("input.txt"), os.O_RDWR)

    def test_ctrl_c_raised_on_the_console_by_another_program(self):
        with Workdir() as d:
            writer = self.waiting_on_input(d)
            shutil.copy(SQUARE, d.file("square.exe"))
            try:
                proc = start_process(WRAPPER + [LAUNCHER, "square.exe"], cwd=d.path,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
                wait_for(lambda: d.read("output.txt") is not None)
                time.sleep(0.5)
                d.write("go", b"")
                time.sleep(0.5)
                os.write(writer, b"12 ")
                status = wait_to_end(proc, 30)
            finally:
                os.close(writer)
            self.assertEqual((status, d.read("output.txt")), (255, b""))

    def test_ctrl_c_typed_at_a_terminal(self):
        tmux = shutil.which("tmux")  # the suite is registered only where tmux is
        with Workdir() as d:
            writer = self.waiting_on_input(d)
            socket_name = "square-" + os.path.basename(d.path)
            command = " ".join(WRAPPER + [SQUARE]) + "; echo $? > status"
            try:
                run_process([tmux, "-L", socket_name, "new-session", "-d", "-x", "80", "-y",
                                "24", "-c", d.path, command], check=True, env=os.environ)
                wait_for(lambda: d.read("output.txt") is not None)
                time.sleep(0.5)
                run_process([tmux, "-L", socket_name, "send-keys", "C-c"], check=True)
                time.sleep(0.5)
                os.write(writer, b"12 ")
                wait_for(lambda: (d.read("status") or b"").endswith(b"\n"))
            finally:
                os.close(writer)
                run_process([tmux, "-L", socket_name, "kill-server"],
                            stderr=subprocess.DEVNULL)
            self.assertEqual((d.read("status"), d.read("output.txt")), (b"255\n", b""))


@unittest.skipUnless(os.geteuid() == 0, "needs root: to mount, and to become another user")
class Permissions(PermissionCases, unittest.TestCase):
    """As root, Wine's permissions do not bite: an unprivileged user, with a Wine prefix of
    its own, meets unreadable and unwritable files; a read-only mount refuses any user."""

    @classmethod
    def setUpClass(cls):
        cls.home = Workdir()
        os.chmod(cls.home.path, 0o755)
        cls.prefix = cls.home.file("prefix")
        os.mkdir(cls.prefix)
        os.chown(cls.prefix, 65534, 65534)
        shutil.copy(SQUARE, cls.home.file("square.exe"))
        cls.env = dict(os.environ, WINEPREFIX=cls.prefix, HOME=cls.home.path)
        run_process(AS_NOBODY + ["setarch", "-R", "wineboot", "--init"], env=cls.env,
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, timeout=300)
        run_process(AS_NOBODY + ["setarch", "-R", "wineserver", "-p"], env=cls.env,
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, timeout=60)

    @classmethod
    def tearDownClass(cls):
        run_process(AS_NOBODY + ["wineserver", "-k"], env=cls.env, stderr=subprocess.DEVNULL)
        cls.home.__exit__()

    def run_as_nobody(self, d):
        return run_as_nobody(self.home.file("square.exe"), d.path, env=self.env)

    def test_read_only_mount(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            run_process(["mount", "--bind", d.path, d.path], check=True)
            try:
                run_process(["mount", "-o", "remount,bind,ro", d.path], check=True)
                self.assertEqual(run([SQUARE], d.path), (5, report(5, "open_output")))
                self.assertIsNone(d.read("output.txt"))
            finally:
                run_process(["umount", d.path], check=True)


@unittest.skipUnless(os.geteuid() == 0, "mounting a small file system needs root")
class FullDisk(unittest.TestCase):
    def test_full_file_system_is_disk_full_at_the_close(self):
        with Workdir() as d:
            run_process(["mount", "-t", "tmpfs", "-o", "size=8k", "tmpfs", d.path], check=True)
            try:
                d.write("input.txt", b" " * 200 + b"12")
                filler = os.open(d.file("filler"), os.O_WRONLY | os.O_CREAT)
                try:
                    while os.write(filler, b"x" * 512):
                        pass
                except OSError:  # full
                    pass
                os.close(filler)
                self.assertEqual(run([SQUARE], d.path), (101, report(101, "close_output")))
            finally:
                run_process(["umount", d.path], check=True)


class ReadmeCommands(unittest.TestCase):
    def test_input_made_by_echo_in_cmd(self):
        # As the README makes it: the blank before > goes into the file too.
        with Workdir() as d:
            run_process(WRAPPER + ["cmd", "/c", "echo 12 > input.txt"], cwd=d.path,
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL, timeout=60, check=True)
            self.assertEqual(d.read("input.txt"), b"12 \r\n")
            self.assertEqual(run([SQUARE], d.path), (0, b""))
            self.assertEqual(d.read("output.txt"), b"144")


class OddFiles(unittest.TestCase):
    def test_files_that_are_no_files(self):
        rows = [
            ("a symbolic link loop", lambda d: os.symlink("input.txt", d.file("input.txt")),
             (31, report(31, "open_input"))),
            ("a Unix socket", lambda d: socket.socket(socket.AF_UNIX).bind(d.file("input.txt")),
             (31, report(31, "open_input"))),
            ("/proc/self/mem", lambda d: os.symlink("/proc/self/mem", d.file("input.txt")),
             (152, report(152, "read"))),
        ]
        for label, make, want in rows:
            with self.subTest(label), Workdir() as d:
                make(d)
                self.assertEqual(run([SQUARE], d.path), want)


if __name__ == "__main__":
    unittest.main()
