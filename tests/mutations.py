#!/usr/bin/env python3
"""Shows that the tests catch a wrong rule: changes one cell of the break rules
(runtime/break_rules.def) or one row of the host error tables (posix_errors.cpp,
win32_errors.cpp) at a time, in a copy of the tree, rebuilds, and runs the tests that judge
that rule: the unit tests, and for a break rule the break before every instruction of a run
too. Each change must fail a test whose message names the request (or the error) changed. A
change that no test fails is a hole in the tests, or a cell that decides nothing.

    python3 tests/mutations.py [--sample N] [--seed S] [--match TEXT] [--list]

With --sample, N changes taken at random (the seed printed, so that a run can be made again);
without it, every change. Builds with the default preset's settings, in a temporary folder;
the tree is not touched. Prints each change and what caught it; exits 1 if any went uncaught."""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from harness import run_process  # noqa: E402 (the shared test modules are found above)
from source_tree import copy_tree  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RULES = "runtime/break_rules.def"
POSIX = "runtime/host/unix/posix_errors.cpp"
WIN32 = "runtime/host/win32/win32_errors.cpp"
# The values each column of the break rules may take.
COLUMNS = [("made in full on", ["nothing", "regular_file", "anything"]),
           ("holds a break", ["yes", "no"]),
           ("waits on", ["nothing", "waitable"])]
# The names a test's message may give each request by: the break table's, the step of a
# run that it is, and the fake host's log of requests.
REQUEST_NAMES = {"open_input": ["open_input", "open input.txt"],
                 "create_output": ["create_output", "open_output", "open output.txt"],
                 "read": ["read"], "write": ["write", "spill"], "close": ["close"],
                 "device_query": ["device_query", "query"],
                 "report_write": ["report_write", "report"]}


class Change:
    def __init__(self, path, label, old, new, names, sweep):
        self.path, self.label, self.old, self.new = path, label, old, new
        self.names = names    # what the failing message must name, one of them
        self.sweep = sweep    # whether the sweep judges it too


def changes_of_rules(text):
    rule = re.compile(r"^BREAK_RULE\((\w+),( *)(\w+),( *)(\w+),( *)(\w+)\)$", re.M)
    changes = []
    for match in rule.finditer(text):
        request = match.group(1)
        cells = [match.group(3), match.group(5), match.group(7)]
        for column, (heading, values) in enumerate(COLUMNS):
            for value in values:
                if value == cells[column]:
                    continue
                new_cells = list(cells)
                new_cells[column] = value
                new = (f"BREAK_RULE({request},{match.group(2)}{new_cells[0]},{match.group(4)}"
                       f"{new_cells[1]},{match.group(6)}{new_cells[2]})")
                changes.append(Change(RULES, f"{request}: {heading} {cells[column]} -> {value}",
                                      match.group(0), new, REQUEST_NAMES[request], True))
    return changes


def changes_of_posix(text):
    changes = []
    for match in re.finditer(r"^ *case (E[A-Z]+):$", text, re.M):
        error = match.group(1)
        # Moved past every error number, the case no longer matches: the error falls to the
        # general failure.
        changes.append(Change(POSIX, f"{error}: its case taken out (a general failure)",
                              match.group(0), match.group(0).replace(":", " + 4096:"), [error],
                              False))
    for old, new, label in [
            ("? rt::DEVICE_WRITE_FAULT", "? rt::DEVICE_READ_FAULT", "EIO on a write: read fault"),
            (": request == Request::read ? rt::DEVICE_READ_FAULT",
             ": request == Request::read ? rt::DEVICE_WRITE_FAULT", "EIO on a read: write fault"),
            (": rt::DEVICE_GENERAL_FAILURE", ": rt::DEVICE_READ_FAULT",
             "EIO on an open or close: read fault"),
            ("rt::device_error_code(rt::DEVICE_WRITE_PROTECTED, device_hook_installed)",
             "rt::device_error_code(rt::DEVICE_WRITE_PROTECTED, true)",
             "EROFS: the hook taken as in")]:
        changes.append(Change(POSIX, label, old, new, [label.split(" ")[0].rstrip(":")], False))
    return changes


def changes_of_win32(text):
    changes = []
    for match in re.finditer(r"^constexpr uint32_t (ERROR_\w+) = ([^;]+);", text, re.M):
        name, value = match.groups()
        number = int({"rt::IO_HOST_DEVICE_ERROR_BASE": "19"}.get(value, value))
        # The error no longer meant, or the one meant in its place.
        changes.append(Change(WIN32, f"{name}: {value} -> {value} + 1", match.group(0),
                              f"constexpr uint32_t {name} = {value} + 1;",
                              [str(number), str(number + 1)], False))
    for old, new, error in [
            (" &&\n        error != ERROR_SHARING_VIOLATION", "", "32"),
            (" && error != ERROR_LOCK_VIOLATION", "", "33"),
            ("error == 0 || ", "", "0"),
            (" || error > 255", "", "995"),
            (" || rt::is_program_code(error)", "", "106"),
            (" || error == ERROR_HANDLE_DISK_FULL", "", "39"),
            (" || error == ERROR_DIRECTORY", "", "267")]:
        changes.append(Change(WIN32, f"error {error}: its condition taken out", old, new,
                              [error], False))
    return changes


def read(root, path):
    with open(os.path.join(root, path)) as f:
        return f.read()


def write(root, path, text):
    with open(os.path.join(root, path), "w") as f:
        f.write(text)


def run(argv, cwd, timeout=1800):
    done = run_process(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=timeout, text=True)
    return done.returncode, done.stdout


TARGETS = ["square", "unit_tests", "unix_layer_tests", "instruction_sweep"]


def judge(tree, change):
    """The tests that the change fails, and whether one of their messages names it."""
    build = os.path.join(tree, "build")
    status, said = run(["cmake", "--build", build, "--target", *TARGETS], tree)
    if status != 0:
        return ["build"], said[-2000:], False
    failed, messages = [], ""
    for name in ("unit_tests", "unix_layer_tests"):
        status, said = run([os.path.join(build, "tests", "unit", name), "--gtest_brief=1"], tree)
        if status != 0:
            failed.append(name)
            messages += said
    if change.sweep:
        status, said = run([sys.executable, os.path.join(tree, "tests", "unix", "break_sweep.py"),
                            os.path.join(build, "tests", "unix", "instruction_sweep"),
                            os.path.join(build, "square")], tree)
        if status != 0:
            failed.append("break sweep")
            messages += said
    named = any(re.search(rf"\b{re.escape(n)}\b", messages) for n in change.names)
    return failed, messages, named


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sample", type=int)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--list", action="store_true", help="list the changes, make none")
    parser.add_argument("--match", help="only the changes whose label holds this text")
    args = parser.parse_args()
    changes = (changes_of_rules(read(SOURCE, RULES)) + changes_of_posix(read(SOURCE, POSIX)) +
               changes_of_win32(read(SOURCE, WIN32)))
    for change in changes:
        if read(SOURCE, change.path).count(change.old) != 1:
            raise SystemExit(f"mutations: {change.path} no longer has, once, {change.old!r}")
    if args.match:
        changes = [change for change in changes if args.match in change.label]
    if args.list:
        for change in changes:
            print(f"{change.path}: {change.label}")
        return 0
    if args.sample is not None and args.sample < len(changes):
        print(f"{args.sample} of {len(changes)} changes, seed {args.seed}")
        changes = random.Random(args.seed).sample(changes, args.sample)
    uncaught = []
    with tempfile.TemporaryDirectory(prefix="square-mutations-") as tree:
        copy_tree(SOURCE, tree)
        # Optimised without link-time optimisation, which would relink every program at each
        # change for the same rules.
        status, said = run(["cmake", "--preset", "default", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                            "-DSQUARE_VALGRIND=OFF"], tree)
        if status != 0:
            sys.stdout.write(said)
            raise SystemExit("mutations: the configure failed")
        for change in changes:
            original = read(tree, change.path)
            write(tree, change.path, original.replace(change.old, change.new))
            try:
                failed, messages, named = judge(tree, change)
            finally:
                write(tree, change.path, original)
            if failed == ["build"]:
                verdict = "does not build: " + messages.strip().split("\n")[-1]
                uncaught.append(change)
            elif not failed:
                verdict = "UNCAUGHT"
                uncaught.append(change)
            elif not named:
                verdict = f"failed {', '.join(failed)}, naming none of {change.names}"
                uncaught.append(change)
            else:
                verdict = f"caught by {', '.join(failed)}"
            print(f"{change.path}: {change.label}: {verdict}", flush=True)
        # The tree as it is passes, so that each failure above is the change's.
        failed, messages, _ = judge(tree, Change(RULES, "none", "", "", [], True))
        if failed:
            sys.stdout.write(messages[-3000:])
            raise SystemExit(f"mutations: the unchanged tree fails {', '.join(failed)}")
    print(f"{len(changes) - len(uncaught)} of {len(changes)} changes caught")
    return 1 if uncaught else 0


if __name__ == "__main__":
    sys.exit(main())
