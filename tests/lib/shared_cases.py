"""The shared table of cases (tests/cases/square.cases), run by the program of the host's
suite: SQUARE, under SQUARE_WRAPPER (an emulator, valgrind, Wine) if it is set."""

import os
import unittest

import cases
from harness import Workdir, run

SQUARE = os.environ.get("SQUARE", "square")
_, CASES = cases.load()


class SharedCases(unittest.TestCase):
    def test_every_case(self):
        for case in CASES:
            with self.subTest(case.name), Workdir() as d:
                cases.prepare(d.path, case)
                self.assertEqual(run([SQUARE], d.path), (case.status, case.report))
                self.assertEqual(cases.output_state(d.path), case.output_after)

    def test_arguments_are_ignored(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            self.assertEqual(run([SQUARE, "--help", "input.txt", "-"], d.path), (0, b""))
            self.assertEqual(d.read("output.txt"), b"144")
