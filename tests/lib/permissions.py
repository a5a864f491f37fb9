"""The permission cases every host's program meets as user nobody. A host's test class mixes
these in and supplies run_as_nobody(workdir), answering (exit status, stdout bytes)."""

import os

import cases
from harness import Workdir

SITES, _ = cases.load()


class PermissionCases:
    def test_unreadable_input(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            os.chmod(d.file("input.txt"), 0)
            self.assertEqual(self.run_as_nobody(d),
                             (5, cases.report_line(5, SITES["open_input"])))
            self.assertIsNone(d.read("output.txt"))

    def test_unwritable_output_is_left_as_it_was(self):
        with Workdir() as d:
            d.write("input.txt", b"12")
            d.write("output.txt", b"keep me")
            os.chmod(d.file("output.txt"), 0o444)
            self.assertEqual(self.run_as_nobody(d),
                             (5, cases.report_line(5, SITES["open_output"])))
            self.assertEqual(d.read("output.txt"), b"keep me")
