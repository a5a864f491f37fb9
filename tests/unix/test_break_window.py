"""The keyboard break landing at each instruction of the window before a request's system
call, by gdb (natively, or through qemu's gdb stub for another processor): the program is stopped there and SIGINT delivered. Every position must end the
run with 255, without the request being made: for an open of a FIFO with no writer and a read
of a FIFO that gets no data, which would otherwise wait for ever, and for a read of a regular
file, which on a network file system can wait until interrupted. GDB names the debugger.

The C library build has no such window: its requests on the program's files never wait, and a
request that would wait waits apart. There the break lands at each instruction from the entry
of that wait to its ppoll (WINDOW=wait), the calls before it stepped over."""

import os
import socket
import subprocess
import sys
import time
import unittest

import outcome
from harness import Workdir, filled_pipe, run_process, start_process, wait_to_end

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
import processors  # noqa: E402 (the table's reader is beside it)

SQUARE = os.environ.get("SQUARE", "square")
GDB = os.environ.get("GDB", "gdb")
# A program of another processor runs under qemu's user-mode emulator, whose gdb stub gdb
# (gdb-multiarch) talks to.
EMULATOR = os.environ.get("SQUARE_EMULATOR", "")
ARCH = os.environ.get("SQUARE_ARCH", "x86_64")
WINDOW = os.environ.get("WINDOW", "stubs")
if WINDOW not in ("stubs", "wait"):
    raise SystemExit(f"WINDOW is {WINDOW!r}: the build says where its break window is, "
                     "stubs or wait")
# The stubs enter the kernel through an entry the kernel maps, where it maps one.
KERNEL_ENTRY = os.environ.get("KERNEL_ENTRY") == "1"
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "break_window.gdb.py")
# The request's number, and where it stands at the window's begin label: the processor's row
# of the table of Linux processors. A build for no processor of it has no stubs' window.
ROW = processors.by("processor", ARCH)
SYS_READ, SYS_OPENAT, NUMBER_REGISTER = (ROW.read, ROW.openat, ROW.reg) if ROW else (None,) * 3
# Where a function's first argument is as it is entered, natively.
FIRST_ARGUMENT = {"x86_64": "$rdi", "aarch64": "$x0"}.get(ARCH)
# The most instructions a window may have.
WINDOW_LIMIT = 10 if WINDOW == "stubs" else 64


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# The program started under gdb with standard output and error in stdout.txt.
RUN = "run </dev/null >stdout.txt 2>&1"


def under_gdb(directory, *commands):
    """Runs the program natively under gdb in `directory`, gdb carrying out `commands` (RUN
    among them). Answers what gdb printed."""
    arguments = [a for c in ("set pagination off",) + commands for a in ("-ex", c)]
    return run_process([GDB, "-nx", "-batch", *arguments, SQUARE], cwd=directory,
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=60, text=True).stdout


def land_break(directory, syscall, steps, wait=None, condition=None, restart=False):
    """`wait`: for the C library build, the function that waits and the calls in it that wait,
    where they are not square_wait_until_ready's ("syscall": the system call instruction, the
    calls stepped into); `condition`, one on that function's entry; `restart`: the break lands
    where the kernel makes an interrupted call again."""
    result = os.path.join(directory, "..", os.path.basename(directory) + ".result")
    env = dict(os.environ, PROGRAM=SQUARE, WORKDIR=directory, SYSCALL=str(syscall),
               STEPS=str(steps), RESULT=result, NUMBER_REGISTER=str(NUMBER_REGISTER), REMOTE="",
               WINDOW=WINDOW, RESTART="1" if restart else "")
    if wait:
        env["WAIT_ENTRY"], env["WAIT_CALLS"] = wait
    if condition:
        env["ENTRY_CONDITION"] = condition
    emulated = None
    if EMULATOR:
        port = free_port()
        env["REMOTE"] = f"127.0.0.1:{port}"
        with open(os.path.join(directory, "stdout.txt"), "wb") as out:
            emulated = start_process(EMULATOR.split() + ["-g", str(port), SQUARE],
                                     cwd=directory, stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=subprocess.DEVNULL)
        time.sleep(0.2)  # until the stub listens
    try:
        run_process([GDB, "-nx", "-batch", "-x", SCRIPT], env=env, stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
    finally:
        if emulated:
            try:
                wait_to_end(emulated, 10)
            except subprocess.TimeoutExpired:
                pass  # ended, with everything it started
    with open(result) as f:
        ended = f.read()
    os.unlink(result)
    return ended


def fifo_with_a_silent_writer(d):
    """input.txt a FIFO with a writer that sends nothing; answers the descriptors to close."""
    os.mkfifo(d.file("input.txt"))
    return [os.open(d.file("input.txt"), os.O_RDWR)]


class BreakWindow(unittest.TestCase):
    def positions(self, prepare, syscall, step, request, target, wait=None, condition=None,
                  previous=None):
        """Lands the break at step 0, 1, ... of the window until the system call has run. Each
        break comes before the request starts, which gives it up unless it is made in full.
        `previous`: what output.txt holds before the run."""
        made = outcome.made_in_full(request, target)
        want = outcome.broken(b"12", step, made, previous=previous)
        tried = 0
        while True:
            with Workdir() as d:
                keep = prepare(d)
                try:
                    ended = land_break(d.path, syscall, tried, wait, condition)
                finally:
                    for fd in keep:
                        os.close(fd)
                if ended.startswith("beyond"):
                    print(f"\n{self.id()}: the break landed at {tried} positions")
                    return tried
                with self.subTest(position=tried):
                    self.assertEqual(ended, f"exit {want.status}")
                    self.assertEqual(d.read("stdout.txt"), outcome.report(want, {}))
                    self.assertEqual(d.read("output.txt"), want.output)
            tried += 1
            self.assertLess(tried, WINDOW_LIMIT, "the window has a few instructions only")

    def test_open_of_a_fifo_with_no_writer(self):
        def prepare(d):
            os.mkfifo(d.file("input.txt"))
            return []
        # The C library build opens a FIFO blocking, in a function that a break leaves.
        wait = ("square_open_given_up_by_break", "open") if WINDOW == "wait" else None
        self.assertGreaterEqual(
            self.positions(prepare, SYS_OPENAT, "open_input", "open_input", "waitable", wait), 2)

    def test_read_of_a_fifo_with_no_data(self):
        self.assertGreaterEqual(
            self.positions(fifo_with_a_silent_writer, SYS_READ, "read", "read", "waitable"), 2)

    @unittest.skipUnless(WINDOW == "wait" and FIRST_ARGUMENT,
                         "the stubs' window is the same for every request")
    def test_create_of_a_regular_output_file(self):
        # From the entry of the open to the C library's system call instruction: a break at
        # any of them leaves the open, and the old output.txt as it was.
        def prepare(d):
            d.write("input.txt", b"12")
            d.write("output.txt", outcome.PREVIOUS)
            return []
        self.assertGreaterEqual(
            self.positions(prepare, None, "open_output", "create_output", "waitable",
                           ("square_open_given_up_by_break", "syscall"),
                           f'$_streq((char*){FIRST_ARGUMENT}, "output.txt")',
                           previous=outcome.PREVIOUS), 10)

    @unittest.skipUnless(WINDOW == "stubs" and KERNEL_ENTRY,
                         "the stubs enter the kernel at their own instruction")
    def test_read_that_the_kernel_makes_again(self):
        # Where the kernel's entry makes a call again that a stop and a continue interrupted:
        # the call has not begun, and the break gives it up as in the window.
        with Workdir() as d:
            keep = fifo_with_a_silent_writer(d)
            try:
                ended = land_break(d.path, SYS_READ, 0, restart=True)
            finally:
                for fd in keep:
                    os.close(fd)
            want = outcome.broken(b"12", "read", outcome.made_in_full("read", "waitable"))
            self.assertEqual(ended, f"exit {want.status}")
            self.assertEqual(d.read("output.txt"), want.output)

    @unittest.skipIf(WINDOW == "wait", "a read of a regular file never waits apart")
    def test_read_of_a_regular_file(self):
        def prepare(d):
            d.write("input.txt", b"12")
            return []
        self.assertGreaterEqual(
            self.positions(prepare, SYS_READ, "read", "read", "regular_file"), 2)



@unittest.skipUnless(WINDOW == "wait" and not EMULATOR and FIRST_ARGUMENT,
                     "the C library host's report, natively")
class ReportToAFullPipe(unittest.TestCase):
    """The report meets standard output a full pipe, which the program did not open and leaves
    blocking: a break at any instruction from the entry of the report's wait to the wait
    itself gives the report up at once. (A break that came just before a write's system call
    would wait in it until the pipe drained.)"""

    def test_a_break_at_any_instruction_gives_the_report_up(self):
        tried = 0
        while True:
            with Workdir() as d:
                d.write("input.txt", b"abc")
                os.mkfifo(d.file("stdout.txt"))
                keep = os.open(d.file("stdout.txt"), os.O_RDWR)
                try:
                    filled_pipe(keep)
                    ended = land_break(d.path, None, tried,
                                       ("square_wait_until_ready", "ppoll pselect"),
                                       f"{FIRST_ARGUMENT} == 1")
                finally:
                    os.close(keep)
                if ended.startswith("beyond"):
                    break
                with self.subTest(position=tried):
                    self.assertEqual((ended, d.read("output.txt")), ("exit 106", b""))
            tried += 1
            self.assertLess(tried, WINDOW_LIMIT, "the window has a few instructions only")
        print(f"\n{self.id()}: the break landed at {tried} positions")
        self.assertGreaterEqual(tried, 5)


ENTRY_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kernel_entry.gdb.py")


@unittest.skipUnless(WINDOW == "stubs" and KERNEL_ENTRY and not EMULATOR,
                     "the stubs enter the kernel through an entry this kernel maps")
class PlainRequestInTheKernelEntry(unittest.TestCase):
    """A break that lands at any instruction of the kernel's entry while a plain request passes
    through it: the request is made whatever comes, and the break is taken once it is, or, at
    the exit, changes nothing. Only the break-aware request may be moved to its give-up path."""

    # The requests, by their i386 numbers (the one processor whose stubs take the kernel's
    # entry): what the run on "12" gives.
    REQUESTS = [("close of input.txt", 6, 1, "exit 255", b"144"),
                ("write of the digits", 4, 1, "exit 255", b"144"),
                ("exit", 252, 1, "exit 0", b"144")]

    def land(self, d, number, nth, steps):
        result = os.path.join(d.path, "..", os.path.basename(d.path) + ".result")
        env = dict(os.environ, PROGRAM=SQUARE, WORKDIR=d.path, SYSCALL=str(number),
                   NTH=str(nth), STEPS=str(steps), RESULT=result)
        run_process([GDB, "-nx", "-batch", "-x", ENTRY_SCRIPT], env=env,
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, timeout=30)
        with open(result) as f:
            ended = f.read()
        os.unlink(result)
        return ended

    def test_every_instruction_of_the_entry(self):
        for label, number, nth, want, output in self.REQUESTS:
            steps = 0
            while True:
                with Workdir() as d:
                    d.write("input.txt", b"12")
                    ended = self.land(d, number, nth, steps)
                    self.assertNotEqual(ended, "no entry", "start-up took the kernel's entry")
                    if ended == "beyond":
                        break
                    with self.subTest(request=label, position=steps):
                        self.assertEqual((ended, d.read("stdout.txt"), d.read("output.txt")),
                                         (want, b"", output))
                steps += 1
                self.assertLess(steps, 20, "the entry has a few instructions only")
            print(f"\n{label}: the break landed at {steps} positions of the entry")
            self.assertGreaterEqual(steps, 6)


@unittest.skipUnless(WINDOW == "wait" and not EMULATOR and FIRST_ARGUMENT,
                     "the C library host's opens, natively")
class KindFromTheDescriptor(unittest.TestCase):
    # output.txt is a FIFO as the program comes to create it, and a regular file by the time
    # the open is made, put there by another program: it is opened as output.txt must be,
    # truncated, whatever an earlier look at the name would have said.
    OPEN = os.environ.get("SQUARE_OPEN", "square_open_given_up_by_break")

    def test_a_file_put_in_a_fifo_s_place_is_truncated(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            os.mkfifo(d.file("output.txt"))
            swap = (f"python import os; os.unlink('output.txt'); "
                    f"open('output.txt', 'wb').write(b'previous-contents')")
            said = under_gdb(
                d.path, f"break {self.OPEN} if $_streq((char*){FIRST_ARGUMENT}, \"output.txt\")",
                RUN, "delete", swap, "continue")
            self.assertIn("Breakpoint 1,", said)
            self.assertIn("exited normally", said)
            self.assertEqual((d.read("stdout.txt"), d.read("output.txt")), (b"", b"144"))


@unittest.skipIf(EMULATOR, "gdb lands the break natively")
class BreakBeforeTheDigits(unittest.TestCase):
    def test_a_break_as_the_digits_go_to_a_file_lets_them_be_written(self):
        # The break lands as the spill of the digits to a regular output.txt begins: their
        # write is one that is always made in full, so they reach the file before the run ends.
        with Workdir() as d:
            d.write("input.txt", b"12")
            said = under_gdb(d.path, "handle SIGINT nostop noprint pass", "break text::spill",
                             RUN, "delete", "signal SIGINT")
            self.assertIn("Breakpoint 1,", said)
            self.assertIn("exited with code 0377", said)
            self.assertEqual((d.read("stdout.txt"), d.read("output.txt")), (b"", b"144"))


if __name__ == "__main__":
    unittest.main()
