"""Every request a run makes on "input.txt" or "output.txt", failed in turn with every class of
host error, by strace's fault injection. The expected outcome of each run is worked out from
the program's documented tables (which step reports what, which code each host error gives,
what "output.txt" holds afterwards), not recorded from an earlier run."""

import os
import re
import resource
import unittest
from collections import Counter

import cases
from cases import token_of
from harness import (Workdir, requests_on, run, run_injected, run_with_break_at,
                     traced_requests)

SQUARE = os.environ.get("SQUARE", "square")
SITES, _ = cases.load()

# Host error -> code, as the README's table gives it; EIO depends on the request.
ERROR_CODES = {"ENOENT": 2, "ENOTDIR": 3, "EMFILE": 4, "EACCES": 5, "EBADF": 6,
               "EROFS": 150, "ENOSPC": 101, "EDQUOT": 101, "EFBIG": 101}
EIO_CODES = {"write": 160, "read": 161}
ERROR_CLASSES = list(ERROR_CODES) + ["EIO", "EINTR"]

# What each request is, whichever system call makes it: the program's own system calls, or
# those of a C library (glibc's fstat is newfstatat, or statx on 32 bits; musl opens with open).
KINDS = {"open": "openat", "fstat64": "fstat", "newfstatat": "fstat", "statx": "fstat",
         "fcntl64": "fcntl"}


def kind_of(syscall):
    return KINDS.get(syscall, syscall)


BLANKS_THEN_12 = b" " * 200 + b"12"
INPUTS = [b"12", b"abc", BLANKS_THEN_12, b""]
BUFFER = 128


def host_code(error, syscall):
    if error == "EIO":
        return EIO_CODES.get(syscall, 162)
    return ERROR_CODES[error]


def valid_number(token):
    match = re.fullmatch(rb"([+-]?)(?:\$([0-9A-Fa-f]+)|([0-9]+))", token)
    if not match:
        return False
    if match.group(2) is not None:
        return int(match.group(2), 16) < 2 ** 32
    value = int(match.group(3)) * (-1 if match.group(1) == b"-" else 1)
    return -2 ** 31 <= value < 2 ** 31


def normal_outcome(data):
    """(status, report site or None, "output.txt") of an undisturbed run."""
    token = token_of(data)
    if token and not valid_number(token):
        return 106, "read", b""
    value = int(token.replace(b"$", b""), 16 if b"$" in token else 10) if token else 0
    number = (value + 2 ** 15) % 2 ** 16 - 2 ** 15
    return 0, None, str((number * number + 2 ** 15) % 2 ** 16 - 2 ** 15).encode()


def expected(data, request, nth_on_file, error):
    """What a run shows when `request` ((file, syscall), the nth such call on that file)
    fails with `error`."""
    file, syscall = request[0], kind_of(request[1])
    normal = normal_outcome(data)
    if error == "EINTR":
        return normal  # retried
    step = {("input.txt", "openat"): "open_input", ("input.txt", "read"): "read",
            ("input.txt", "close"): "close_input", ("output.txt", "openat"): "open_output",
            ("output.txt", "write"): "close_output",
            ("output.txt", "close"): "close_output"}.get((file, syscall))
    if step is None:
        return normal  # a query whose answer is not examined
    order = ["open_input", "open_output", "read", "close_input", "close_output"]
    if normal[1] is not None and order.index(step) > order.index(normal[1]):
        return normal  # made while ending, where results are not looked at
    code = 101 if error == "short" else host_code(error, syscall)
    if step in ("open_input", "open_output"):
        return code, step, None
    if step == "read":
        # What earlier reads brought is still converted; a bad token then says 106.
        token = token_of(data[: BUFFER * (nth_on_file - 1)])
        return (106 if token and not valid_number(token) else code), step, b""
    if syscall == "write":
        return code, step, b""  # the failed write wrote nothing
    return code, step, normal[2]


def report(status, site):
    return b"" if site is None else cases.report_line(status, SITES[site])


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

    def check(self, data, file, syscall, nth, fault, error):
        with Workdir() as d:
            d.write("input.txt", data)
            status, out = run_injected([SQUARE], d.path, file, syscall, nth, fault)
            want_status, want_site, want_output = expected(data, (file, syscall), nth, error)
            self.assertEqual((status, out), (want_status, report(want_status, want_site)))
            self.assertEqual(d.read("output.txt"), want_output)
            return "normal" if want_status == normal_outcome(data)[0] else want_site

    def test_every_request_with_every_error(self):
        tally = Counter()
        for data in INPUTS:
            requests = self.requests_of(data)
            self.assertTrue(any(r[1] == "read" for r in requests))
            for file, syscall, nth, text in requests:
                faults = [(f"error={e}", e) for e in ERROR_CLASSES]
                if syscall == "write":
                    # The host takes one byte fewer than asked.
                    asked = int(re.search(r", (\d+)\)\s+=", text).group(1))
                    faults.append((f"retval={asked - 1}", "short"))
                for fault, error in faults:
                    label = f"{data[:12]!r} {file} {syscall} #{nth} {fault}"
                    with self.subTest(label):
                        outcome = self.check(data, file, syscall, nth, fault, error)
                        tally[(error, outcome)] += 1
        print("\ninjected runs by error class and outcome:")
        for (error, outcome), count in sorted(tally.items()):
            print(f"  {error:7} {outcome:13} {count}")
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
    report, the pending output written; from then on it changes nothing. It never kills."""

    def positions(self, data):
        """The requests of an undisturbed run, each as (syscall, nth of its name), and the
        index of the first one the termination makes."""
        with Workdir() as d:
            d.write("input.txt", data)
            calls = traced_requests([SQUARE], d.path)
        names = [kind_of(name) for name, _ in calls]
        syscalls = [name for name, _ in calls]
        texts = [text for _, text in calls]
        # The break hook, installed first (a hosted start-up, as under the sanitizers, makes
        # requests of its own before it).
        first = next(i for i, t in enumerate(texts) if t.startswith("rt_sigaction(SIGINT, {"))
        input_fd = next(t.rsplit("=", 1)[1].split()[0] for t in texts if '"input.txt"' in t)
        output_fd = next(t.rsplit("=", 1)[1].split()[0] for t in texts if '"output.txt"' in t)

        def own(i):
            if names[i] not in OWN_REQUESTS:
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
        if normal_outcome(data)[1] is None:
            # The last step closes output.txt; what follows is the termination's.
            ending = next(i for i, t in enumerate(texts)
                          if names[i] == "close" and t.startswith(f"close({output_fd})")) + 1
        else:
            ending = next(i for i in range(reads[-1], len(names)) if names[i] == "close")
        open_output = next(i for i, t in enumerate(texts) if '"output.txt"' in t)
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
            status, site, output = normal_outcome(data)
            for index, syscall, nth in positions:
                if index < ending:
                    want_output = (None if index < open_output else
                                   output if index > last_read else b"")
                    want = (255, b"", want_output)
                else:
                    want = (status, report(status, site), output)
                with self.subTest(f"{data!r} {syscall} #{nth}"), Workdir() as d:
                    d.write("input.txt", data)
                    got_status, out = run_with_break_at([SQUARE], d.path, syscall, nth)
                    self.assertEqual((got_status, out, d.read("output.txt")), want)
                    tally["break ends the run" if index < ending else "run ends as it was"] += 1
        print(f"\nbreaks at every request: {dict(tally)}")


class BreakInterruptsAWrite(unittest.TestCase):
    """The write of the digits to a regular output.txt is interrupted (EINTR) by a break: the
    bytes have left the buffer, so the write is made again before the break ends the run."""

    def test_the_digits_are_written_before_the_run_ends(self):
        for syscall in ("write", "close"):
            with self.subTest(syscall), Workdir() as d:
                d.write("input.txt", b"12")
                status, out = run_injected([SQUARE], d.path, "output.txt", syscall, 1,
                                           "error=EINTR:signal=SIGINT")
                self.assertEqual((status, out, d.read("output.txt")), (255, b"", b"144"))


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
