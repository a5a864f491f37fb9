"""Every request a run makes on "input.txt" or "output.txt", failed in turn with every class of
host error, by strace's fault injection. The expected outcome of each run comes from the
tests' table of outcomes (tests/cases/outcomes.cases); this suite maps each system call onto
the program's steps, and each errno onto the program's code by the tests' table of errors
(tests/cases/errors.cases)."""

import concurrent.futures
import os
import re
import resource
import subprocess
import time
import unittest
from collections import Counter

import cases
import host_errors
import outcome
from harness import (STRACE, Workdir, end_session, filled_pipe, requests_on, run,
                     run_injected, run_injected_traced, run_process, run_with_break_at,
                     start_process, traced_requests, wait_to_end)

SQUARE = os.environ.get("SQUARE", "square")
SITES, _ = cases.load()

# The host errors injected, one or more of each class of the table of errors (EIO's code
# depends on the request). ECANCELED, which a file system may answer, is any other error.
ERRORS = ["ENOENT", "ENOTDIR", "EMFILE", "EACCES", "EBADF", "EROFS", "ENXIO", "ENOSPC",
          "EDQUOT", "EFBIG", "ECANCELED"]
# EINTR and EAGAIN change nothing: the request is made again, after a wait for EAGAIN.
ERROR_CLASSES = ERRORS + ["EIO", "EINTR", "EAGAIN"]
# Failed from then on, as SQLite's persistent faults: the first failure ends the run, so the
# outcome is that of one failure. EINTR and EAGAIN from then on would be made again for ever,
# as a blocking request would be.
PERSISTENT_CLASSES = [e for e in ERROR_CLASSES if e not in ("EINTR", "EAGAIN")]

# What each request is, whichever system call makes it: the program's own system calls, or
# those of a C library (glibc's fstat is newfstatat, or statx on 32 bits; musl opens with open).
KINDS = {"open": "openat", "fstat64": "fstat", "newfstatat": "fstat", "statx": "fstat",
         "fcntl64": "fcntl"}


def kind_of(syscall):
    return KINDS.get(syscall, syscall)


BLANKS_THEN_12 = b" " * 200 + b"12"


def host_code(error, syscall):
    """The code the table of errors gives `error` met by `syscall`: a query or a descriptor's
    flags belong to the open."""
    request = syscall if syscall in ("read", "write", "close") else "open"
    return host_errors.code_of("posix", error, request)


# The step each call on the two files belongs to; the others (the queries, the copy of a
# descriptor) are not looked at.
STEP_OF = {("input.txt", "openat"): "open_input", ("input.txt", "read"): "read",
           ("input.txt", "close"): "close_input", ("output.txt", "openat"): "open_output",
           ("output.txt", "write"): "spill", ("output.txt", "close"): "close_output"}


# The step of each call on the two files as a break meets it, and whether the step's request
# is made when a break comes as the call answers EINTR or EAGAIN: the queries, and the C
# library host's fcntl that make a descriptor non-blocking, belong to the open before them,
# which holds the break; a close, and the write of the digits to a file, are made in full.
BREAK_STEP_OF = {("input.txt", "openat"): ("open_input", False),
                 ("input.txt", "fstat"): ("open_input", True),
                 ("input.txt", "fcntl"): ("open_input", True),
                 ("output.txt", "openat"): ("open_output", False),
                 ("output.txt", "fstat"): ("open_output", True),
                 ("output.txt", "fcntl"): ("open_output", True),
                 ("input.txt", "read"): ("read", False),
                 ("input.txt", "close"): ("close_input", True),
                 ("output.txt", "write"): ("spill", True),
                 ("output.txt", "close"): ("close_output", True)}
BREAK_CLASSES = ["EINTR+break", "EAGAIN+break"]
# The same, when the call answers EINTR or EAGAIN from then on, each time with a break: a
# request that the system keeps refusing once a break has come is given up, even one made in
# full, so that the break ends the run: the digits that output.txt never took are lost. A
# close is one try whatever it answers; a query or fcntl given up leaves its open made.
PERSISTENT_BREAK_STEP_OF = {**BREAK_STEP_OF, ("output.txt", "write"): ("spill", False)}


def expected(data, request, nth_on_file, error, persistent=False):
    """What a run shows when `request` ((file, syscall), the nth such call on that file)
    fails with `error`, or with EINTR or EAGAIN as a break comes ("EINTR+break"); from then
    on when `persistent`."""
    file, syscall = request[0], kind_of(request[1])
    if error in BREAK_CLASSES:
        table = PERSISTENT_BREAK_STEP_OF if persistent else BREAK_STEP_OF
        step, made = table[(file, syscall)]
        return outcome.broken(data, step, made, previous=None)
    step = STEP_OF.get((file, syscall))
    if error == "EAGAIN" and syscall == "close":
        # A close is not made again: the descriptor is gone whatever it answered.
        return outcome.failed(data, step, 31, nth_on_file, previous=None)
    if error in ("EINTR", "EAGAIN") or step is None:
        return outcome.normal(data)  # made again, or not examined
    # A short write is disk full; strace's answer stands in for the write, which writes
    # nothing.
    code = 101 if error == "short" else host_code(error, syscall)
    return outcome.failed(data, step, code, nth_on_file, previous=None)


class FaultMatrix(unittest.TestCase):
    def requests_of(self, data):
        """The calls on the two files in an undisturbed run: (file, syscall, nth of that
        syscall on that file, text of the call)."""
        with Workdir() as d:
            d.write("input.txt", data)
            calls = traced_requests([SQUARE], d.path)
        found = []
        for name in ("input.txt", "output.txt"):
            on_file = requests_on(calls, name)
            self.assertEqual(on_file[-1][0], "close", f"{name} is always closed")
            for syscall, nth, text in on_file:
                found.append((name, syscall, nth, text))
        return found

    @staticmethod
    def injected(data, file, syscall, when, fault):
        """One run in a directory of its own: (exit status, report, "output.txt"), or a
        hang."""
        with Workdir() as d:
            d.write("input.txt", data)
            try:
                status, out = run_injected([SQUARE], d.path, file, syscall, when, fault,
                                           timeout=20)
            except subprocess.TimeoutExpired:
                return "hang"
            return status, out, d.read("output.txt")

    def test_every_request_with_every_error(self):
        plan = []  # (label, run, expected, tally key)
        for data in outcome.MATRIX_INPUTS:
            requests = self.requests_of(data)
            self.assertTrue(any(r[1] == "read" for r in requests))
            for file, syscall, nth, text in requests:
                faults = [(f"error={e}", e, str(nth)) for e in ERROR_CLASSES]
                faults += [(f"error={e}", e, f"{nth}+") for e in PERSISTENT_CLASSES]
                faults += [(f"error={e.split('+')[0]}:signal=SIGINT", e, when)
                           for e in BREAK_CLASSES for when in (str(nth), f"{nth}+")]
                if syscall == "write":
                    # The host takes one byte fewer than asked.
                    asked = int(re.search(r", (\d+)\)\s+=", text).group(1))
                    faults.append((f"retval={asked - 1}", "short", str(nth)))
                for fault, error, when in faults:
                    want = expected(data, (file, syscall), nth, error, when.endswith("+"))
                    seen = "normal" if want == outcome.normal(data) else want.site or "break"
                    persistent = " from then on" if when.endswith("+") else ""
                    plan.append((f"{data[:12]!r} {file} {syscall} #{when} {fault}",
                                 (data, file, syscall, when, fault),
                                 (want.status, outcome.report(want, SITES), want.output),
                                 (error + persistent, seen)))
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            results = list(pool.map(lambda p: self.injected(*p[1]), plan))
        tally = Counter()
        for (label, _, want, key), got in zip(plan, results):
            with self.subTest(label):
                self.assertEqual(got, want)
            tally[key] += 1
        print("\ninjected runs by error class and outcome:")
        for (error, seen), count in sorted(tally.items()):
            print(f"  {error:20} {seen:13} {count}")
        print(f"  total {sum(tally.values())}")

    def test_several_reads_are_traced(self):
        reads = [r for r in self.requests_of(BLANKS_THEN_12) if r[1] == "read"]
        self.assertEqual(len(reads), 3)  # 128 bytes, 74 bytes, then the end of the file


# The system calls the program makes itself; a hosted start-up (the sanitizers') adds others,
# at moments of its own.
OWN_REQUESTS = {"rt_sigaction", "fstat", "openat", "fcntl", "read", "write", "close",
                "exit_group"}


class BreakAtEveryRequest(unittest.TestCase):
    """SIGINT lands at each request of a run in turn, from the first after the hooks are
    installed to the exit. Before the run starts ending, the break ends it with 255 and no
    report, the pending output written; from then on it changes nothing. It never kills.

    The requests are counted by name over the whole process, so under a hosted start-up (the
    sanitizers') every run is made with the address space laid out alike (setarch -R): it
    reads its memory map in a number of requests that depends on the layout."""

    ARGV = (["setarch", "-R"] if os.environ.get("SQUARE_HOSTED") == "1" else []) + [SQUARE]

    def positions(self, data):
        """The requests of an undisturbed run, each as (syscall, nth of its name), and the
        index of the first one the termination makes."""
        with Workdir() as d:
            d.write("input.txt", data)
            calls = traced_requests(self.ARGV, d.path)
        names = [kind_of(name) for name, _ in calls]
        syscalls = [name for name, _ in calls]
        texts = [text for _, text in calls]
        # The break hook, installed first (a hosted start-up, as under the sanitizers, makes
        # requests of its own before it).
        first = next(i for i, t in enumerate(texts) if t.startswith("rt_sigaction(SIGINT, {"))
        # The program opens no file but its two: a build that measures writes its counts as it
        # exits, with requests of its own from the first other open on.
        last = next((i for i, t in enumerate(texts) if i > first and names[i] == "openat" and
                     '"input.txt"' not in t and '"output.txt"' not in t), len(texts))
        opens = [i for i in range(len(texts)) if names[i] == "openat"]
        input_fd = next(texts[i].rsplit("=", 1)[1].split()[0] for i in opens
                        if '"input.txt"' in texts[i])
        output_fd = next(texts[i].rsplit("=", 1)[1].split()[0] for i in opens
                         if '"output.txt"' in texts[i])

        def own(i):
            if names[i] not in OWN_REQUESTS or i >= last:
                return False
            argument = texts[i].split("(", 1)[1].split(",")[0].rstrip(")")
            if names[i] in ("read", "write", "close", "fstat", "fcntl"):
                return argument in (input_fd, output_fd, "1")
            if names[i] == "rt_sigaction":
                return argument in ("SIGINT", "SIGPIPE", "SIGXFSZ")
            if names[i] == "openat":
                return '"input.txt"' in texts[i] or '"output.txt"' in texts[i]
            return True

        reads = [i for i in range(len(names)) if names[i] == "read" and own(i)]
        if outcome.last_step(data) == "close_output":
            # The last step closes output.txt; what follows is the termination's.
            ending = next(i for i, t in enumerate(texts)
                          if names[i] == "close" and t.startswith(f"close({output_fd})")) + 1
        else:
            ending = next(i for i in range(reads[-1], len(names)) if names[i] == "close")
        open_output = next(i for i in opens if '"output.txt"' in texts[i])
        counts, found = Counter(), []
        for i, name in enumerate(syscalls):
            counts[name] += 1
            if i >= first and own(i):
                found.append((i, name, counts[name]))
        return found, ending, open_output, reads[-1]

    def test_break_at_every_request(self):
        tally = Counter()
        for data in (b"12", b"abc"):
            positions, ending, open_output, last_read = self.positions(data)
            for index, syscall, nth in positions:
                if index < ending:
                    # The step the request belongs to, made before the break is taken.
                    step = ("open_input" if index < open_output else
                            "open_output" if index == open_output else
                            "read" if index <= last_read else "close_input")
                    want = outcome.broken(data, step, made=True, previous=None)
                else:
                    want = outcome.normal(data)
                with self.subTest(f"{data!r} {syscall} #{nth}"), Workdir() as d:
                    d.write("input.txt", data)
                    got_status, out = run_with_break_at(self.ARGV, d.path, syscall, nth)
                    self.assertEqual((got_status, out, d.read("output.txt")),
                                     (want.status, outcome.report(want, SITES), want.output))
                    tally["break ends the run" if index < ending else "run ends as it was"] += 1
        print(f"\nbreaks at every request: {dict(tally)}")


class LateBreakBeforeAWait(unittest.TestCase):
    """A break lands as the termination closes input.txt, and the report then meets a full
    pipe: the late break is remembered, and the report, which would wait, gives up at once."""

    def test_the_report_gives_up_rather_than_wait(self):
        read_end, write_end = os.pipe()
        try:
            filled_pipe(write_end)
            with Workdir() as d:
                d.write("input.txt", b"abc")
                status, _ = run_injected([SQUARE], d.path, "input.txt", "close", 1,
                                         "signal=SIGINT", timeout=20, stdout=write_end)
                self.assertEqual(status, 106)
        finally:
            os.close(read_end)
            os.close(write_end)


class BreakAtAFailedOpen(unittest.TestCase):
    """A break that comes as an open fails is taken at once: there is no handle to hold it for.
    The run ends with 255, not with the open's own report."""

    def test_the_break_ends_the_run(self):
        rows = [("no input.txt", lambda d: None, "input.txt", None),
                ("output.txt a directory", lambda d: (d.write("input.txt", b"12"),
                                                      os.mkdir(d.file("output.txt"))),
                 "output.txt", "dir")]
        for label, make, file, left in rows:
            with self.subTest(label), Workdir() as d:
                make(d)
                calls = traced_requests([SQUARE], d.path)
                opens = [name for name, text in calls if kind_of(name) == "openat"]
                name = next(name for name, text in calls if f'"{file}"' in text)
                status, out = run_injected([SQUARE], d.path, file, name, 1, "signal=SIGINT")
                self.assertEqual((status, out), (255, b""))
                self.assertEqual(cases.output_state(d.path), left)
                self.assertTrue(opens)


class ReportInterruptedByALateBreak(unittest.TestCase):
    """The report's nth character is interrupted, with a break or without one, or twice in a
    row with a break each time, and standard output is a pipe with room: the break comes once
    the run is ending, and gives up only what would wait, so the character is written again and
    the whole line follows. (A full pipe: LateBreakBeforeAWait.)"""

    def test_the_whole_line_is_written(self):
        line = cases.report(106, "read")
        for nth in range(1, len(line) + 1):
            for fault, when in (("error=EINTR:signal=SIGINT", nth), ("error=EINTR", nth),
                                ("error=EINTR:signal=SIGINT", f"{nth}..{nth + 1}")):
                with self.subTest(nth=nth, fault=fault, when=when), Workdir() as d:
                    d.write("input.txt", b"abc")  # the report's are the run's only writes
                    done = run_process(
                        [STRACE, "-qq", "-o", "/dev/null", "-e", "trace=write",
                         "-e", f"inject=write:{fault}:when={when}", "--", SQUARE],
                        cwd=d.path, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL, timeout=20)
                    self.assertEqual((done.returncode, done.stdout), (106, line))


class WouldWaitWithNothingToWatch(unittest.TestCase):
    """An open that answers EAGAIN has no descriptor to watch: it is made again after a short
    pause, not after a long one, nor at once for ever."""

    def test_an_open_that_would_wait_is_made_again_after_10_ms(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            # Which open of the process is input.txt's, counted among the calls of its own
            # name: a C library's loader, or a sanitizer, opens others, by open or openat.
            opens = [(name, text) for name, text in traced_requests([SQUARE], d.path)
                     if kind_of(name) == "openat"]
            call = next(name for name, text in opens if '"input.txt"' in text)
            nth = next(i for i, text in enumerate((text for name, text in opens if name == call), 1)
                       if '"input.txt"' in text)
            log = d.file("..") + "/" + os.path.basename(d.path) + ".pause"
            done = run_process(
                [STRACE, "-qq", "-o", log, "-e", f"trace={call},ppoll,pselect6",
                 "-e", f"inject={call}:error=EAGAIN:when={nth}", "--", SQUARE], cwd=d.path,
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                timeout=20)
            with open(log) as f:
                calls = f.read()
            os.unlink(log)
            self.assertEqual((done.returncode, d.read("output.txt")), (0, b"144"))
            pauses = re.findall(r"\{tv_sec=(\d+), tv_nsec=(\d+)\}", calls)
            self.assertEqual(pauses, [("0", "10000000")], calls)


class FifoWaits(unittest.TestCase):
    """An output.txt FIFO with no reader yet is waited for as a blocking open waits, not
    opened again and again."""

    def test_the_open_waits_for_the_reader_without_polling(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            os.mkfifo(d.file("output.txt"))
            log = d.file("..") + "/" + os.path.basename(d.path) + ".opens"
            proc = start_process([STRACE, "-qq", "-o", log, "-e", "trace=open,openat",
                                     "--", SQUARE], cwd=d.path, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            try:
                time.sleep(0.5)  # the program waits for a reader meanwhile
                with open(d.file("output.txt"), "rb") as reader:
                    got = reader.read()
                self.assertEqual((wait_to_end(proc, 20), got), (0, b"144"))
            finally:
                end_session(proc)
            with open(log) as f:
                opens = [line for line in f if '"output.txt"' in line]
            os.unlink(log)
            self.assertLessEqual(len(opens), 2, opens)


class DeviceTakesPartOfAWrite(unittest.TestCase):
    """output.txt is a character device that takes only part of the digits, as a terminal does
    when a write that waits for room is stopped and continued: the rest follows, as a blocking
    write would have written it, and the run succeeds."""

    def test_the_rest_is_written(self):
        with Workdir() as d:
            d.write("input.txt", b"200")
            os.symlink("/dev/null", d.file("output.txt"))
            status, out, calls = run_injected_traced([SQUARE], d.path, "/dev/null", "write", 1,
                                                     "retval=3", timeout=20)
            writes = [m.groups() for m in (re.match(r'write\(\d+, "(.*)", (\d+)\)', line)
                                           for line in calls) if m]
            self.assertEqual((status, out), (0, b""))
            self.assertEqual(writes, [("-25536", "6"), ("536", "3")])


class Sites(unittest.TestCase):
    def test_every_site_reports_its_own_location(self):
        seen = {}
        with Workdir() as d:
            self.assertEqual(run([SQUARE], d.path)[0], 2)
            seen["open_input"] = run([SQUARE], d.path)[1]
        with Workdir() as d:
            d.write("input.txt", b"12")
            os.mkdir(d.file("output.txt"))
            seen["open_output"] = run([SQUARE], d.path)[1]
        with Workdir() as d:
            d.write("input.txt", b"abc")
            seen["read"] = run([SQUARE], d.path)[1]
        with Workdir() as d:
            d.write("input.txt", b"12")
            os.symlink("/dev/full", d.file("output.txt"))
            seen["write"] = run([SQUARE], d.path)[1]
        with Workdir() as d:
            d.write("input.txt", b"12")
            calls = requests_on(traced_requests([SQUARE], d.path), "input.txt")
            nth = next(nth for name, nth, _ in calls if name == "close")
            seen["close_input"] = run_injected([SQUARE], d.path, "input.txt", "close", nth,
                                               "error=EIO")[1]
        with Workdir() as d:
            d.write("input.txt", b"12")
            seen["close_output"] = run(
                [SQUARE], d.path,
                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0)))[1]
        expected_codes = {"open_input": 2, "open_output": 5, "read": 106, "write": 101,
                          "close_input": 162, "close_output": 101}
        for site, code in expected_codes.items():
            self.assertEqual(seen[site], cases.report_line(code, SITES[site]), site)
        self.assertEqual(len(set(SITES.values())), 6)
        self.assertNotIn(0, SITES.values())


class LargeInput(unittest.TestCase):
    def peak_kib(self, d):
        proc = os.fork()
        if proc == 0:
            os.chdir(d.path)
            devnull = os.open(os.devnull, os.O_RDWR)
            os.dup2(devnull, 0)
            os.dup2(devnull, 1)
            os.execv(SQUARE, [SQUARE])
        _, status, usage = os.wait4(proc, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        return usage.ru_maxrss

    def test_sparse_256_mib_of_nul_then_12_in_bounded_memory(self):
        with Workdir() as small, Workdir() as large:
            small.write("input.txt", b"12")
            with open(large.file("input.txt"), "wb") as f:
                f.truncate(256 * 1024 * 1024)
                f.seek(0, os.SEEK_END)
                f.write(b"12")
            small_peak = self.peak_kib(small)
            large_peak = self.peak_kib(large)
            self.assertEqual(large.read("output.txt"), b"144")
            self.assertLess(large_peak, small_peak + 1024, "peak resident memory in KiB")


if __name__ == "__main__":
    unittest.main()
