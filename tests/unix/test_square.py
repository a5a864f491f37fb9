"""The installed program as a user sees it: the shared table of cases, then what only this
host can set up (devices, limits, FIFOs, signals, permissions)."""

import os
import shutil
import socket
import subprocess
import unittest

import cases
import outcome
from harness import (WRAPPER, Workdir, finish, interrupt, run, run_as_nobody, run_process, start,
                     wait_until_blocked)
from host_states import HostStates
from permissions import PermissionCases
from shared_cases import SharedCases  # noqa: F401 (run here too)

SQUARE = os.environ.get("SQUARE", "square")
SITES, CASES = cases.load()


report = cases.report


class SquareHostStates(HostStates, unittest.TestCase):
    PROGRAM = [SQUARE]
    INPUT, OUTPUT = "input.txt", "output.txt"
    SITES = SITES

    def made_from(self, data):
        return outcome.digits_of(data)

    def pending_after(self, data):
        return b""  # the token may go on: no digits yet


class HostFailures(unittest.TestCase):
    def test_output_to_a_terminal_like_device(self):
        with Workdir() as d:
            d.write("input.txt", b"-12")
            os.symlink("/dev/null", d.file("output.txt"))
            self.assertEqual(run([SQUARE], d.path), (0, b""))

    def test_output_a_unix_socket_is_a_device_that_is_not_ready(self):
        # ENXIO, as from a FIFO with no reader, but no reader will ever come: no waiting.
        with Workdir() as d:
            d.write("input.txt", b"12")
            with socket.socket(socket.AF_UNIX) as listener:
                listener.bind(d.file("output.txt"))
                self.assertEqual(run([SQUARE], d.path, timeout=20),
                                 (152, report(152, "open_output")))

    def test_files_past_2_gib_are_read_and_replaced(self):
        # A 32-bit program's opens must say that they take files of any size, or the kernel
        # refuses a file past 2 GiB (EOVERFLOW). Sparse: no disk is used.
        with Workdir() as d:
            d.write("input.txt", b"12 ")
            d.write("output.txt", b"")
            os.truncate(d.file("output.txt"), 3 << 30)
            for case in ("output.txt past 2 GiB", "input.txt past 2 GiB"):
                with self.subTest(case):
                    status = run([SQUARE], d.path)
                    size = os.path.getsize(d.file("output.txt"))  # never read 3 GiB back
                    self.assertEqual((status, size), ((0, b""), 3))
                    self.assertEqual(d.read("output.txt"), b"144")
                os.truncate(d.file("input.txt"), 3 << 30)

    def test_a_silent_writer_lets_output_be_created_before_the_read_waits(self):
        # The program opens input.txt, creates output.txt, then reads: a FIFO whose writer
        # is there but sends nothing makes the read wait, with output.txt created.
        with Workdir() as d:
            os.mkfifo(d.file("input.txt"))
            writer = os.open(d.file("input.txt"), os.O_RDWR)
            try:
                proc = start([SQUARE], d.path)
                wait_until_blocked(proc)
                self.assertEqual(d.read("output.txt"), b"")
                interrupt(proc)
                out, _ = finish(proc, 20)
                self.assertEqual((proc.returncode, out), (255, b""))
            finally:
                os.close(writer)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
class Permissions(PermissionCases, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The build tree may lie where user nobody cannot go (a checkout under /root): run a
        # copy of the program from a directory that anyone may enter.
        cls.program_dir = Workdir()
        os.chmod(cls.program_dir.path, 0o755)
        cls.program = shutil.copy2(SQUARE, cls.program_dir.file("square"))

    @classmethod
    def tearDownClass(cls):
        cls.program_dir.__exit__()

    def run_as_nobody(self, d):
        return run_as_nobody(self.program, d.path)

    def test_unreadable_fifo_as_input(self):
        # Refused as it opens, without waiting for a writer.
        with Workdir() as d:
            os.mkfifo(d.file("input.txt"), 0o600)
            self.assertEqual(self.run_as_nobody(d), (5, report(5, "open_input")))
            self.assertIsNone(d.read("output.txt"))

    def test_new_output_gets_0666_less_the_umask(self):
        for umask, mode in (("027", 0o640), ("000", 0o666)):
            with self.subTest(umask=umask), Workdir() as d:
                d.write("input.txt", b"12")
                os.chmod(d.path, 0o777)
                run_process(["sh", "-c", f"umask {umask} && exec \"$@\"", "sh"] + WRAPPER +
                            [SQUARE], cwd=d.path, check=True, stdout=subprocess.DEVNULL)
                self.assertEqual(os.stat(d.file("output.txt")).st_mode & 0o777, mode)


if __name__ == "__main__":
    unittest.main()
