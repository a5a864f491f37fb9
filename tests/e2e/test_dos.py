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

    def add(self, program, argument=""):
        name = f"R{len(self.runs) + 1:03d}"
        os.mkdir(os.path.join(self.root, name))
        self.runs.append((name, program, argument))
        return os.path.join(self.root, name)

    def run(self):
        with open(os.path.join(self.root, "ERRLVL.BAT"), "w", newline="") as f:
            f.write(errorlevel_batch())
        lines = ["@ECHO OFF"]
        for name, program, argument in self.runs:
            lines += [f"CD \\{name}", f"\\{program} {argument}>STDOUT.TXT".replace("  ", " "),
                      "CALL \\ERRLVL.BAT", "CD \\"]
        with open(os.path.join(self.root, "RUN.BAT"), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        conf = os.path.join(self.root, "..", os.path.basename(self.root) + ".conf")
        with open(conf, "w") as f:
            f.write(DOSBOX_CONF)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        # A crash inside DOSBox hangs it: the timeout is what ends such a session.
        subprocess.run([DOSBOX, "-conf", conf, "-c", f"mount c {self.root}", "-c", "c:",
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
        cls.break_dir = cls.box.add("HOOKTEST.COM", "B")
        cls.break_in_write_dir = cls.box.add("HOOKTEST.COM", "W")
        cls.device_dir = cls.box.add("HOOKTEST.COM", "C")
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

    def test_keyboard_break_hook_ends_the_run_writing_pending_output(self):
        self.assertEqual(DosBox.outcome(self.break_dir), (255, b""))
        with open(find(self.break_dir, "HOOKOUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"pending")

    def test_keyboard_break_during_the_write_of_pending_output_lets_it_be_written(self):
        self.assertEqual(DosBox.outcome(self.break_in_write_dir), (255, b""))
        with open(find(self.break_in_write_dir, "HOOKOUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"pending")

    def test_device_error_hook_fails_the_request_with_150_plus_the_error(self):
        self.assertEqual(DosBox.outcome(self.device_dir),
                         (152, cases.report_line(152, 0x000C)))


if __name__ == "__main__":
    unittest.main()
