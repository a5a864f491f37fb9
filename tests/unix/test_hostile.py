"""The installed program started the way a hostile or careless caller starts it: with its
standard handles closed and its file limit at the floor, with SIGINT ignored, with its report
going into a full pipe, and with a keyboard break landing at every request of a run."""

import os
import resource
import signal
import subprocess
import time
import tty
import unittest

import cases
from harness import (WRAPPER, Workdir, break_once_blocked, filled_pipe, finish, run_process,
                     start, start_process, wait_to_end, wait_until_blocked)

SQUARE = os.environ.get("SQUARE", "square")
SITES, _ = cases.load()
# Limits and closed handles would stop a tool that runs the program, such as valgrind, and
# a hosted start-up (the sanitizers', gcov's), which needs descriptors before and after the
# program runs.
NO_TOOL = not WRAPPER and os.environ.get("SQUARE_HOSTED", "0") != "1"


report = cases.report


def limited(files, close_input=True):
    """A preexec function: standard input closed, at most `files` descriptors."""
    def setup():
        if close_input:
            os.close(0)
        resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
    return setup


@unittest.skipUnless(NO_TOOL, "the program runs under a tool or sanitizers")
class FewHandles(unittest.TestCase):
    def test_no_handle_left_for_input(self):
        # input.txt lands on handle 0 and cannot be moved above the process's handles.
        for files in (1, 2, 3):
            with self.subTest(files=files), Workdir() as d:
                d.write("input.txt", b"12")
                done = run_process([SQUARE], cwd=d.path, stdout=subprocess.PIPE,
                                   preexec_fn=limited(files))
                self.assertEqual((done.returncode, done.stdout), (4, report(4, "open_input")))
                self.assertIsNone(d.read("output.txt"))

    def test_no_handle_left_for_output_leaves_the_old_file(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            d.write("output.txt", b"previous")
            done = run_process([SQUARE], cwd=d.path, stdout=subprocess.PIPE,
                               preexec_fn=limited(4))
            self.assertEqual((done.returncode, done.stdout), (4, report(4, "open_output")))
            self.assertEqual(d.read("output.txt"), b"previous")

    def test_one_handle_to_spare_is_enough(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            done = run_process([SQUARE], cwd=d.path, stdout=subprocess.PIPE,
                               preexec_fn=limited(5))
            self.assertEqual((done.returncode, done.stdout), (0, b""))
            self.assertEqual(d.read("output.txt"), b"144")


class BreakKeptOffByTheCaller(unittest.TestCase):
    def test_a_break_ignored_or_blocked_by_the_caller_stays_so(self):
        # Ignored as in a background job of a script, or under nohup; blocked by a caller that
        # masks it: either way the break does not end the run, which ends as it would have.
        callers = {"ignored": lambda: signal.signal(signal.SIGINT, signal.SIG_IGN),
                   "blocked": lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})}
        for caller, prepare in callers.items():
            with self.subTest(caller), Workdir() as d:
                os.mkfifo(d.file("input.txt"))
                proc = start([SQUARE], d.path, preexec_fn=prepare)
                wait_until_blocked(proc)  # opening the FIFO, waiting for a writer
                proc.send_signal(signal.SIGINT)
                wait_until_blocked(proc)  # still waiting: not ended by the break
                # Without blocking: a program ended by the break would leave no reader to meet.
                writer = os.open(d.file("input.txt"), os.O_WRONLY | os.O_NONBLOCK)
                os.write(writer, b"12")
                os.close(writer)
                out, _ = finish(proc, 20)
                self.assertEqual((proc.returncode, out), (0, b""))
                self.assertEqual(d.read("output.txt"), b"144")


class CallersFilesLeftAlone(unittest.TestCase):
    def test_a_break_as_a_fifo_s_open_waits_leaves_the_caller_s_standard_input_as_it_was(self):
        # The open of input.txt, a FIFO with no writer, waits and is given up: nothing of the
        # caller's, such as whether its standard input blocks, is changed by it.
        read_end, write_end = os.pipe()
        try:
            with Workdir() as d:
                os.mkfifo(d.file("input.txt"))
                proc = start_process(WRAPPER + [SQUARE], cwd=d.path, stdin=read_end,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                self.assertEqual(break_once_blocked(proc), (255, b""))
            self.assertTrue(os.get_blocking(read_end), "standard input made non-blocking")
        finally:
            os.close(read_end)
            os.close(write_end)


class LateBreak(unittest.TestCase):
    def test_report_stuck_on_a_full_pipe_gives_up_on_a_break(self):
        read_end, write_end = os.pipe()
        try:
            filler = filled_pipe(write_end)
            with Workdir() as d:
                d.write("input.txt", b"abc")
                proc = start_process(WRAPPER + [SQUARE], cwd=d.path, stdin=subprocess.DEVNULL,
                                     stdout=write_end, stderr=subprocess.DEVNULL)
                wait_until_blocked(proc)  # writing the report
                proc.send_signal(signal.SIGINT)
                self.assertEqual(wait_to_end(proc, 20), 106)
                self.assertEqual(d.read("output.txt"), b"")
            os.close(write_end)
            write_end = None
            with os.fdopen(read_end, "rb") as pipe:
                read_end = None
                rest = pipe.read()[filler:]
            self.assertTrue(report(106, "read").startswith(rest), rest)
        finally:
            for fd in (read_end, write_end):
                if fd is not None:
                    os.close(fd)



def terminal_with_room_for(room):
    """A pseudo-terminal in raw mode whose output queue has room for `room` bytes: filled, a
    buffer of it read at the other end, then filled again but for `room`. Answers (master,
    slave); the slave end is non-blocking."""
    def fill(slave, most=None):
        written = 0
        while most is None or written < most:
            try:
                written += os.write(slave, b"x")
            except BlockingIOError:
                time.sleep(0.05)  # until what the other end's queue takes has settled
                try:
                    written += os.write(slave, b"x")
                except BlockingIOError:
                    break
        return written

    def opened(most):
        master, slave = os.openpty()
        tty.setraw(slave)
        os.set_blocking(slave, False)
        os.set_blocking(master, False)
        fill(slave)
        os.read(master, 4096)
        time.sleep(0.2)
        return master, slave, fill(slave, most)

    master, slave, freed = opened(None)  # how much one read frees
    os.close(master)
    os.close(slave)
    master, slave, _ = opened(freed - room)
    return master, slave


class TerminalTakesPartOfAWrite(unittest.TestCase):
    def test_a_write_stopped_and_continued_gives_the_terminal_the_rest(self):
        # output.txt is a terminal with room for 3 of the digits: their write waits for room
        # after 3, and a stop and a continue end it with those 3 written. The rest follows,
        # as a blocking write would have written it.
        master, slave = terminal_with_room_for(3)
        try:
            with Workdir() as d:
                d.write("input.txt", b"200")
                os.symlink(os.ttyname(slave), d.file("output.txt"))
                proc = start_process(WRAPPER + [SQUARE], cwd=d.path, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                wait_until_blocked(proc)  # the digits' write, 3 of them taken
                proc.send_signal(signal.SIGSTOP)
                time.sleep(0.1)
                proc.send_signal(signal.SIGCONT)
                # Everything the terminal gets, until the program has ended and nothing more
                # has come for a while.
                received, quiet_since = b"", None
                while quiet_since is None or time.monotonic() - quiet_since < 0.5:
                    try:
                        received += os.read(master, 65536)
                        quiet_since = None
                    except BlockingIOError:
                        if quiet_since is None and proc.poll() is not None:
                            quiet_since = time.monotonic()
                        time.sleep(0.01)
                out = proc.stdout.read()
                self.assertEqual((proc.wait(), out), (0, b""))
                self.assertEqual(received.lstrip(b"x"), b"-25536")
        finally:
            os.close(master)
            os.close(slave)


def cpu_ticks(proc):
    """The processor time the process has used, in clock ticks."""
    with open(f"/proc/{proc.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class NonBlockingOutput(unittest.TestCase):
    def test_report_to_a_full_pipe_set_non_blocking_by_the_caller_is_whole(self):
        # Standard output is a pipe whose file description the caller made non-blocking, and
        # the pipe is full: the report waits for room, as it does on a blocking pipe.
        read_end, write_end = os.pipe()
        try:
            filler = filled_pipe(write_end)
            os.set_blocking(write_end, False)
            with Workdir() as d:
                d.write("input.txt", b"abc")
                proc = start_process(WRAPPER + [SQUARE], cwd=d.path, stdin=subprocess.DEVNULL,
                                     stdout=write_end, stderr=subprocess.DEVNULL)
                os.close(write_end)
                write_end = None
                wait_until_blocked(proc)  # waiting for room in the pipe
                # ... asleep, watching standard output, not trying again and again.
                before = cpu_ticks(proc)
                time.sleep(0.3)
                self.assertLess(cpu_ticks(proc) - before, 5)
                with os.fdopen(read_end, "rb") as pipe:
                    read_end = None
                    received = pipe.read()
                self.assertEqual((wait_to_end(proc, 20), received[filler:]),
                                 (106, report(106, "read")))
        finally:
            for fd in (read_end, write_end):
                if fd is not None:
                    os.close(fd)

    def test_break_while_the_report_waits_for_room_gives_it_up(self):
        read_end, write_end = os.pipe()
        try:
            filled_pipe(write_end)
            os.set_blocking(write_end, False)
            with Workdir() as d:
                d.write("input.txt", b"abc")
                proc = start_process(WRAPPER + [SQUARE], cwd=d.path, stdin=subprocess.DEVNULL,
                                     stdout=write_end, stderr=subprocess.DEVNULL)
                wait_until_blocked(proc)  # waiting for room in the pipe
                proc.send_signal(signal.SIGINT)
                self.assertEqual(wait_to_end(proc, 20), 106)
        finally:
            for fd in (read_end, write_end):
                os.close(fd)


if __name__ == "__main__":
    unittest.main()
