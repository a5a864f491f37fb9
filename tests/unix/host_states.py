"""What a program over the real Unix host does in the states of the host that both of this
folder's programs meet: output.txt a full device or past the file-size limit, a FIFO as input
that waits for data or a writer, a FIFO as output that waits for its reader, and a break in
each of those waits. A test class mixes these in and says what its program is: PROGRAM (its
command), INPUT and OUTPUT (the names of its files), SITES (the offsets of its reports for
"write", the statement that passes output on to a device, and "close_output"), made_from(data),
what OUTPUT holds after an undisturbed run on `data`, and pending_after(data), what it holds
when a break ends the run as it waits for more input after `data`."""

import os
import resource

import cases
from harness import (WRAPPER, Workdir, break_once_blocked, break_while_waiting, finish, run, start,
                     wait_until_blocked)

# A file-size limit would also stop a tool that runs the program, such as valgrind.
LIMITS_APPLY = not WRAPPER


class HostStates:
    def report(self, code, site):
        return cases.report_line(code, self.SITES[site])

    def test_full_device_fails_at_the_statement(self):
        # A character device gets its output at the end of the statement.
        with Workdir() as d:
            d.write(self.INPUT, b"12")
            os.symlink("/dev/full", d.file(self.OUTPUT))
            self.assertEqual(run(self.PROGRAM, d.path), (101, self.report(101, "write")))

    def test_file_size_limit_is_disk_full_at_the_close(self):
        if not LIMITS_APPLY:
            self.skipTest("the program runs under a tool")

        def no_file_growth():
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))

        with Workdir() as d:
            d.write(self.INPUT, b"12")
            self.assertEqual(run(self.PROGRAM, d.path, preexec_fn=no_file_growth),
                             (101, self.report(101, "close_output")))
            self.assertEqual(d.read(self.OUTPUT), b"")

    def test_break_while_the_input_waits_for_data_writes_pending_output(self):
        with Workdir() as d:
            os.mkfifo(d.file(self.INPUT))
            self.assertEqual(break_while_waiting(self.PROGRAM, d.path, self.INPUT, b"12"),
                             (255, b""))
            # What the program made of the data so far, written as the run ends.
            self.assertEqual(d.read(self.OUTPUT), self.pending_after(b"12"))

    def test_break_while_the_input_waits_for_a_writer(self):
        with Workdir() as d:
            os.mkfifo(d.file(self.INPUT))
            self.assertEqual(break_once_blocked(start(self.PROGRAM, d.path)), (255, b""))
            self.assertIsNone(d.read(self.OUTPUT))

    def test_output_to_a_fifo_waits_for_its_reader(self):
        with Workdir() as d:
            d.write(self.INPUT, b"12")
            os.mkfifo(d.file(self.OUTPUT))
            proc = start(self.PROGRAM, d.path)
            wait_until_blocked(proc)  # opening the FIFO, waiting for a reader
            with open(d.file(self.OUTPUT), "rb") as reader:
                got = reader.read()
            out, _ = finish(proc, 20)
            self.assertEqual((proc.returncode, out, got), (0, b"", self.made_from(b"12")))

    def test_break_while_the_output_waits_for_a_reader(self):
        with Workdir() as d:
            d.write(self.INPUT, b"12")
            os.mkfifo(d.file(self.OUTPUT))
            self.assertEqual(break_once_blocked(start(self.PROGRAM, d.path)), (255, b""))
