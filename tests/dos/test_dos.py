"""The MS-DOS program in DOSBox: the shared table of cases, and the two hooks.

All runs happen in one headless DOSBox session, under a timeout, from a generated batch file.
DOSBox's own exit status says nothing of the program's, so the batch file turns each
ERRORLEVEL into a file through an IF ERRORLEVEL chain, and sends the program's standard
output to a file. DOSBox names the files it creates in upper case; names are compared
without regard to case. DOS_BUILD names the directory with SQUARE.COM and HOOKTEST.COM."""

import os
import shutil
import subprocess
import tempfile
import unittest

import cases
import outcome
from harness import run_process

BUILD = os.environ.get("DOS_BUILD", ".")
DOSBOX = os.environ.get("DOSBOX", "dosbox")
SITES, CASES = cases.load()

# Rows whose outcome DOSBox decides differently from MS-DOS, for reasons of its own.
EMULATOR_DIFFERS = {
    "output_is_directory": "DOSBox answers a create over a directory with error 2 (file not "
                           "found) where MS-DOS answers 5 (access denied)",
}

DOSBOX_CONF = """\
[sdl]
output=surface
[cpu]
core=auto
cputype=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
"""


def errorlevel_batch():
    """ERRLVL.BAT: writes the current ERRORLEVEL to EXIT.TXT in the current directory."""
    lines = ["@ECHO OFF"]
    lines += [f"IF ERRORLEVEL {n} GOTO L{n}" for n in range(255, 0, -1)]
    lines.append("GOTO L0")
    for n in range(255, -1, -1):
        lines += [f":L{n}", f"ECHO {n}>EXIT.TXT", "GOTO END"]
    lines.append(":END")
    return "\r\n".join(lines) + "\r\n"


def find(directory, name):
    """The path of `name` in `directory`, whatever the case of its letters, or None."""
    for entry in os.listdir(directory):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def output_state(directory):
    path = find(directory, "output.txt")
    if path is None:
        return None
    if os.path.isdir(path):
        return "dir"
    with open(path, "rb") as f:
        return f.read()


class DosBox:
    """One DOSBox session over a temporary C: drive holding one directory per run."""

    def __init__(self, root):
        self.root = root
        self.runs = []  # (directory name, program, argument)
        shutil.copy(os.path.join(BUILD, "square.com"), os.path.join(root, "SQUARE.COM"))
        shutil.copy(os.path.join(BUILD, "hooktest.com"), os.path.join(root, "HOOKTEST.COM"))
        shutil.copy(os.path.join(BUILD, "fault.com"), os.path.join(root, "FAULT.COM"))

    def add(self, program, argument="", before=()):
        """A run of `program` in a directory of its own, after the commands `before` there."""
        name = f"R{len(self.runs) + 1:03d}"
        os.mkdir(os.path.join(self.root, name))
        self.runs.append((name, program, argument, before))
        return os.path.join(self.root, name)

    def run(self):
        with open(os.path.join(self.root, "ERRLVL.BAT"), "w", newline="") as f:
            f.write(errorlevel_batch())
        lines = ["@ECHO OFF"]
        for name, program, argument, before in self.runs:
            lines += [f"CD \\{name}", *before,
                      f"\\{program} {argument}>STDOUT.TXT".replace("  ", " "),
                      "CALL \\ERRLVL.BAT", "CD \\"]
        with open(os.path.join(self.root, "RUN.BAT"), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        conf = os.path.join(self.root, "..", os.path.basename(self.root) + ".conf")
        with open(conf, "w") as f:
            f.write(DOSBOX_CONF)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        # A crash inside DOSBox hangs it: the timeout is what ends such a session.
        run_process([DOSBOX, "-conf", conf, "-c", f"mount c {self.root}", "-c", "c:",
                        "-c", "call RUN.BAT", "-c", "exit"], env=env, timeout=300,
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, check=False)
        os.unlink(conf)

    @staticmethod
    def outcome(directory):
        """(exit status, standard output) of the run in `directory`."""
        exit_file = find(directory, "EXIT.TXT")
        if exit_file is None:
            return None, None
        with open(exit_file, "rb") as f:
            status = int(f.read().strip())
        with open(find(directory, "STDOUT.TXT"), "rb") as f:
            return status, f.read()


class Dos(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="square-dos-")
        cls.box = DosBox(cls.tmp.name)
        cls.case_dirs = []
        for case in CASES:
            directory = cls.box.add("SQUARE.COM")
            cases.prepare(directory, case)
            cls.case_dirs.append(directory)
        cls.arguments_dir = cls.box.add("SQUARE.COM", "/? INPUT.TXT")
        with open(os.path.join(cls.arguments_dir, "input.txt"), "wb") as f:
            f.write(b"-12")
        # INPUT.TXT made at the prompt, as the README shows.
        cls.echo_dir = cls.box.add("SQUARE.COM", before=["ECHO 12>INPUT.TXT"])
        cls.break_dir = cls.box.add("HOOKTEST.COM", "B")
        cls.break_in_write_dir = cls.box.add("HOOKTEST.COM", "W")
        cls.device_dir = cls.box.add("HOOKTEST.COM", "C")
        cls.vectors_dir = cls.box.add("HOOKTEST.COM", "V")
        cls.box.run()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_shared_cases(self):
        for case, directory in zip(CASES, self.case_dirs):
            with self.subTest(case.name):
                if case.name in EMULATOR_DIFFERS:
                    self.skipTest(EMULATOR_DIFFERS[case.name])
                self.assertEqual(DosBox.outcome(directory), (case.status, case.report))
                self.assertEqual(output_state(directory), case.output_after)

    def test_arguments_are_ignored(self):
        self.assertEqual(DosBox.outcome(self.arguments_dir), (0, b""))
        self.assertEqual(output_state(self.arguments_dir), b"144")

    def test_input_made_by_echo_at_the_prompt(self):
        with open(find(self.echo_dir, "INPUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"12\r\n")
        self.assertEqual(DosBox.outcome(self.echo_dir), (0, b""))
        self.assertEqual(output_state(self.echo_dir), b"144")

    def test_keyboard_break_hook_ends_the_run_writing_pending_output(self):
        self.assertEqual(DosBox.outcome(self.break_dir), (255, b""))
        with open(find(self.break_dir, "HOOKOUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"pending")

    def test_keyboard_break_during_the_write_of_pending_output_lets_it_be_written(self):
        self.assertEqual(DosBox.outcome(self.break_in_write_dir), (255, b""))
        with open(find(self.break_in_write_dir, "HOOKOUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"pending")

    def test_the_report_is_written_with_the_caller_s_hooks_back(self):
        # Status 5: a vector differed from the caller's, as the report began.
        self.assertEqual(DosBox.outcome(self.vectors_dir), (2, cases.report_line(2, 0x000C)))

    def test_device_error_hook_fails_the_request_with_150_plus_the_error(self):
        self.assertEqual(DosBox.outcome(self.device_dir),
                         (152, cases.report_line(152, 0x000C)))


# The fault matrix: every request of a run on each of the matrix inputs, the termination's
# included, failed by FAULT.COM as DOS fails a request. Expected outcomes come from the table of
# outcomes; this suite maps DOS functions onto the program's steps.
DOS_ERRORS = [2, 5, 6, 29, 30]          # passed through as the program's codes
DEVICE_ERRORS = [0x02, 0x0A, 0x0B]      # critical errors: 150 plus the device error
FILE_REQUESTS = {"3D", "3C", "3F", "40", "3E", "44"}
# The request each function is, as the break rules tell them apart; the program's files here
# are regular files.
BREAK_REQUEST = {"3D": "open_input", "3C": "create_output", "3F": "read", "40": "write",
                 "3E": "close", "44": "device_query", "06": "report_write"}


def child_requests(trace):
    """The program's own requests in a FAULT T trace: those between FAULT's exec (4B) and the
    program's end (4C), each as (function, nth of that function)."""
    functions = trace.split()
    functions = functions[functions.index("4B") + 1:functions.index("4C")]
    counts, found = {}, []
    for function in functions:
        counts[function] = counts.get(function, 0) + 1
        found.append((function, counts[function]))
    return found


def step_of(requests, index):
    """The step of the run that request `index` belongs to, or None for the report."""
    function, nth = requests[index]
    if function == "44":
        # A device query belongs to the open before it: of standard output at the start, of
        # "output.txt" after its create.
        return "open_output" if ("3C", 1) in requests[:index] else "open_input"
    return {"3D": "open_input", "3C": "open_output", "3F": "read", "40": "spill",
            "3E": "close_input" if nth == 1 else "close_output"}.get(function)


def expected_fault(requests, data, index, code):
    """The outcome when request `index` fails with `code` (a DOS error or 150 + device)."""
    function, nth = requests[index]
    if function == "44":
        return outcome.normal(data)  # not examined: it only means "no device"
    return outcome.failed(data, step_of(requests, index), code, nth)


def expected_break(requests, data, index, previous=outcome.PREVIOUS):
    """The outcome of a break raised at the entry of request `index`, with "output.txt"
    holding `previous` before the run (None: there is none)."""
    function, _ = requests[index]
    step = step_of(requests, index)
    if step is None:
        return outcome.normal(data)  # the report: the program's hook is not in
    # A query comes after the open it belongs to was made.
    made = function == "44" or outcome.made_in_full(BREAK_REQUEST[function], "regular_file")
    return outcome.broken(data, step, made, previous)


def as_run(want):
    return want.status, outcome.report(want, SITES), want.output


class DosFaults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="square-dos-faults-")
        traces = DosBox(os.path.join(cls.tmp.name))
        trace_dirs = []
        for data in outcome.MATRIX_INPUTS:
            directory = traces.add("FAULT.COM", "T")
            with open(os.path.join(directory, "INPUT.TXT"), "wb") as f:
                f.write(data)
            trace_dirs.append(directory)
        traces.run()
        cls.requests = {}
        for data, directory in zip(outcome.MATRIX_INPUTS, trace_dirs):
            with open(find(directory, "TRACE.TXT")) as f:
                cls.requests[data] = child_requests(f.read())

        root = os.path.join(cls.tmp.name, "matrix")
        os.mkdir(root)
        box = DosBox(root)
        cls.runs = []  # (label, directory, expected outcome, kind)
        for data in outcome.MATRIX_INPUTS:
            requests = cls.requests[data]
            for index, (function, nth) in enumerate(requests):
                target = "4400" if function == "44" else function
                faults = []
                if function in FILE_REQUESTS:
                    faults += [(f"E {e}", as_run(expected_fault(requests, data, index, e)),
                                f"error {e}") for e in DOS_ERRORS]
                    faults += [(f"C {d:X}", as_run(expected_fault(requests, data, index, 150 + d)),
                                f"critical {d:02X}h") for d in DEVICE_ERRORS]
                if function in FILE_REQUESTS or function == "06":
                    faults.append(("B", as_run(expected_break(requests, data, index)), "break"))
                for argument, want, kind in faults:
                    directory = box.add("FAULT.COM", f"{target} {nth} {argument}")
                    for name, content in (("INPUT.TXT", data), ("OUTPUT.TXT", outcome.PREVIOUS)):
                        with open(os.path.join(directory, name), "wb") as f:
                            f.write(content)
                    cls.runs.append((f"{data!r} {function}h #{nth} {argument}", directory, want,
                                     kind))
                if function == "3C":
                    # The same break at the create, with no "output.txt" before the run.
                    directory = box.add("FAULT.COM", f"{target} {nth} B")
                    with open(os.path.join(directory, "INPUT.TXT"), "wb") as f:
                        f.write(data)
                    cls.runs.append((f"{data!r} {function}h #{nth} B, no output.txt", directory,
                                     as_run(expected_break(requests, data, index, None)),
                                     "break"))
        box.run()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_traced_runs_make_the_requests_of_the_documented_sequence(self):
        files = [f for f, _ in self.requests[b"12"] if f in FILE_REQUESTS]
        self.assertEqual(files, ["44", "3D", "3C", "44", "3F", "3F", "3E", "40", "3E"])
        self.assertEqual([f for f, _ in self.requests[b"abc"]].count("06"), 33)

    def test_every_request_failed_with_every_error_and_a_break(self):
        tally = {}
        for label, directory, want, kind in self.runs:
            with self.subTest(label):
                status, out = DosBox.outcome(directory)
                self.assertNotEqual(status, 250, "the request named never came")
                self.assertEqual((status, out, output_state(directory)), want)
            tally[kind] = tally.get(kind, 0) + 1
        print("\nDOS runs by fault:", ", ".join(f"{k} {v}" for k, v in sorted(tally.items())),
              f"(total {len(self.runs)})")


if __name__ == "__main__":
    unittest.main()
