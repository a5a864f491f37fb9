"""The run-time frame over the real host: reports, exit statuses, files left behind, and the
keyboard break, seen from outside a real process."""

import os
import random
import time
import unittest

import cases
from harness import Workdir, finish, interrupt, run, start, wait_to_end, wait_until_blocked
from host_states import HostStates

PROBE = os.environ.get("FRAME_PROBE", "frame_probe")


report = cases.report_line  # the probe's own check sites, by offset


class Frame(unittest.TestCase):
    def test_copy_through_both_channels(self):
        data = bytes(range(256)) * 3
        with Workdir() as d:
            d.write("in.txt", data)
            self.assertEqual(run([PROBE, "copy"], d.path), (0, b""))
            self.assertEqual(d.read("out.txt"), data)

    def test_run_error_reports_and_writes_pending_output(self):
        for code, shown, status in [(2, 2, 2), (106, 106, 106), (300, 44, 44), (255, 255, 255)]:
            with self.subTest(code=code), Workdir() as d:
                self.assertEqual(run([PROBE, "error", str(code)], d.path),
                                 (status, report(shown, 0x1234)))
                self.assertEqual(d.read("out.txt"), b"pending")

    def test_failed_opens(self):
        with self.subTest("missing input"), Workdir() as d:
            self.assertEqual(run([PROBE, "copy"], d.path), (2, report(2, 0x10)))
            self.assertIsNone(d.read("out.txt"))
        with self.subTest("input is a directory"), Workdir() as d:
            os.mkdir(d.file("in.txt"))
            self.assertEqual(run([PROBE, "copy"], d.path), (5, report(5, 0x10)))
        with self.subTest("output is a directory"), Workdir() as d:
            d.write("in.txt", b"x")
            os.mkdir(d.file("out.txt"))
            self.assertEqual(run([PROBE, "copy"], d.path), (5, report(5, 0x20)))
        with self.subTest("path through a file"), Workdir() as d:
            d.write("in.txt", b"x")
            os.symlink("in.txt/x", d.file("out.txt"))
            self.assertEqual(run([PROBE, "copy"], d.path), (3, report(3, 0x20)))

    def test_broken_pipe_is_a_failed_write_not_death_by_signal(self):
        with Workdir() as d:
            os.mkfifo(d.file("in.txt"))
            os.mkfifo(d.file("out.txt"))
            reader = os.open(d.file("out.txt"), os.O_RDONLY | os.O_NONBLOCK)
            proc = start([PROBE, "copy"], d.path)
            writer = os.open(d.file("in.txt"), os.O_WRONLY)
            os.write(writer, b"12")
            wait_until_blocked(proc)  # both files open, "12" pending, waiting for more
            os.close(reader)
            os.close(writer)
            out, _ = finish(proc, 20)
            self.assertEqual((proc.returncode, out), (31, report(31, 0x50)))

    def test_standard_handles_closed_at_start(self):
        # Files opened then must not take handle 0 or 1: the report would land in them.
        with Workdir() as d:
            d.write("in.txt", b"12")
            proc = start([PROBE, "copy"], d.path, pass_fds=(), close_fds=True,
                         preexec_fn=lambda: (os.close(0), os.close(1)))
            wait_to_end(proc, 20)
            self.assertEqual(proc.returncode, 0)
            self.assertEqual(d.read("out.txt"), b"12")
        with Workdir() as d:
            proc = start([PROBE, "error", "2"], d.path, preexec_fn=lambda: os.close(1))
            wait_to_end(proc, 20)
            self.assertEqual(proc.returncode, 2)
            self.assertEqual(d.read("out.txt"), b"pending")


class ProbeHostStates(HostStates, unittest.TestCase):
    PROGRAM = [PROBE, "copy"]
    INPUT, OUTPUT = "in.txt", "out.txt"
    SITES = {"write": 0x30, "close_output": 0x50}

    def made_from(self, data):
        return data  # a copy

    def pending_after(self, data):
        return data


class KeyboardBreak(unittest.TestCase):
    def test_breaks_at_random_moments_always_end_the_run_once(self):
        # A writer keeps the FIFO busy while breaks land anywhere in the run, in handlers,
        # requests and the termination sequence alike. Every run must end with 255, no
        # report, and an output that is a prefix of what was sent.
        rng = random.Random(20261222)
        chunk = b"0123456789" * 50
        for attempt in range(30):
            with self.subTest(attempt=attempt), Workdir() as d:
                os.mkfifo(d.file("in.txt"))
                proc = start([PROBE, "copy"], d.path)
                writer = os.open(d.file("in.txt"), os.O_WRONLY)
                os.set_blocking(writer, False)
                deadline = time.monotonic() + rng.uniform(0.0, 0.05)
                sent = b""
                while time.monotonic() < deadline:
                    try:
                        sent += chunk[: os.write(writer, chunk)]
                    except BlockingIOError:
                        pass
                for _ in range(rng.randint(1, 3)):
                    interrupt(proc)
                try:
                    out, _ = finish(proc, 20)
                finally:
                    os.close(writer)
                self.assertEqual((proc.returncode, out), (255, b""))
                written = d.read("out.txt") or b""
                self.assertTrue(sent.startswith(written), (len(sent), len(written), written[-40:], sent[len(written)-40:len(written)]))


if __name__ == "__main__":
    unittest.main()
