#!/usr/bin/env python3
"""A keyboard break before every instruction of a run: the program is single-stepped from
its first instruction to its exit (the C library's code and the kernel's entry included),
and for each position a fresh run is stopped there and sent SIGINT (instruction_sweep does
the stopping). Each outcome is judged by what a break at the run's next request gives, from
the tests' own table of breaks:

- before the SIGINT handler is in, the break ends the program as it ends any program;
- between two requests, the outcome is that of a break as the later one is about to be made,
  or, while the program is still taking in what the earlier one did, that of a break just
  after the earlier one was made; once the later outcome has come, no earlier one may follow.

The requests are told apart by their system calls: after the handler is in, the first open
is input.txt's, the second output.txt's; a read of descriptor 3 is the input's, a close of 3
and 4 the files' closes, a write to 4 the digits, a write to 1 the report. Standard output
is a regular file, "output.txt" holds "previous" before each run.

    python3 tests/unix/break_sweep.py [--jobs J] [--start-up N] SWEEPER SQUARE

A run whose start-up (up to the handler) is longer than N instructions, as the dynamic C
library's is, has N positions of it taken at even spaces, the first and the last included;
every other position is swept. Prints the count of positions and every wrong one; exits 1 if
any is wrong."""

import argparse
import concurrent.futures
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import cases  # noqa: E402 (the shared test modules are found above)
import outcome  # noqa: E402
from harness import Workdir, run_process  # noqa: E402

SITES, _ = cases.load()
INPUTS = [b"12", b"abc"]
KILLED = ("signal 2", b"", outcome.PREVIOUS)  # what a break does to any program
# The program's requests, as the break table names them, by the table of outcomes' steps.
REQUEST_OF = {"open_input": "open_input", "open_output": "create_output", "read": "read",
              "close_input": "close", "spill": "write", "close_output": "close"}


def trace(sweeper, square, data):
    """Single-steps an undisturbed run on `data`: its system calls [(index, name, argument)],
    the address of each instruction, and how it ended."""
    with Workdir() as d:
        prepare(d, data)
        said = run_process([sweeper, "trace", square], cwd=d.path, stdout=subprocess.PIPE,
                           timeout=600, text=True).stdout.split("\n")
        raw = d.read("addresses")
    addresses = struct.unpack(f"<{len(raw) // 8}Q", raw)
    calls = [(int(i), name, int(a)) for _, i, name, a in
             (line.split() for line in said if line.startswith("syscall "))]
    return calls, addresses, said[-2]


def prepare(d, data):
    d.write("input.txt", data)
    d.write("output.txt", outcome.PREVIOUS)


def requests_of(calls):
    """[(index, step)] of the program's requests from its system calls, and the index of the
    system call that puts the SIGINT handler in."""
    handler = next(i for i, name, argument in calls if name == "rt_sigaction" and argument == 2)
    requests, opens = [], ["open_input", "open_output"]
    for index, name, argument in calls:
        if index <= handler:
            continue
        step = None
        if name in ("open", "openat"):
            step = opens.pop(0)
        elif (name, argument) == ("read", 3):
            step = "read"
        elif name == "close" and argument in (3, 4):
            step = "close_input" if argument == 3 else "close_output"
        elif name == "write" and argument in (1, 4):
            step = "spill" if argument == 4 else "report"
        elif name == "exit_group":
            step = "exit"
        if step:
            requests.append((index, step))
    return handler, requests


def seen(result):
    """An outcome as the judge compares it: (how the run ended, report, output.txt)."""
    return (f"exit {result.status}", outcome.report(result, SITES), result.output)


def broken_at(data, step, made):
    """What a break at the request `step` gives, made or given up as the break table says
    (`made` None) or made (True)."""
    if step == "exit":
        return seen(outcome.normal(data))
    if made is None and step == "report":
        made = not outcome.given_up_once_ending("report_write", "regular_file")
    elif made is None:
        made = outcome.made_in_full(REQUEST_OF[step], "regular_file")
    return seen(outcome.broken(data, step, made, previous=outcome.PREVIOUS))


def land(sweeper, square, data, calls, addresses, position):
    """Runs `square` on `data` with a break before instruction `position`; answers (where it
    stopped: None when not where the trace was, how it ended, report, output.txt)."""
    made = [i for i, _, _ in calls if i < position]
    resumed = made[-1] + 1 if made else 0
    address = addresses[position]
    occurrence = addresses[resumed:position + 1].count(address)
    with Workdir() as d:
        prepare(d, data)
        said = run_process([sweeper, "at", square, str(len(made)), str(address),
                            str(occurrence)], cwd=d.path, stdout=subprocess.PIPE, timeout=120,
                           text=True).stdout.split("\n")
        files = [d.read("stdout.txt"), d.read("output.txt")]
    if said[:2] != [f"resumed {addresses[resumed]}", f"address {address}"]:
        return None, " ".join(said), *files
    return address, said[2], *files


def positions_of(handler, count, start_up):
    """Every position, the start-up's sampled when it is longer than `start_up`."""
    if handler + 1 <= start_up:
        early = list(range(handler + 1))
    else:
        early = sorted({round(k * handler / (start_up - 1)) for k in range(start_up)})
    return early + list(range(handler + 1, count))


def sweep(sweeper, square, data, jobs, start_up):
    calls, addresses, ended = trace(sweeper, square, data)
    problems = []
    if ended != seen(outcome.normal(data))[0]:
        problems.append(f"the traced run on {data!r} ended with {ended!r}")
    handler, requests = requests_of(calls)
    positions = positions_of(handler, len(addresses), start_up)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda p: land(sweeper, square, data, calls, addresses, p),
                                 positions))
    # Where each position stands: the request made last before it and the next one.
    later_seen = set()
    for position, (address, *got) in zip(positions, results):
        got = tuple(got)
        where = f"{data!r}, instruction {position} (address {addresses[position]:#x})"
        if address is None:
            problems.append(f"{where}: the run did not stop where the trace was: {got[0]}")
            continue
        if position <= handler:
            allowed, label = [KILLED], "before the handler is in"
        else:
            before = [(i, s) for i, s in requests if i < position]
            after = [(i, s) for i, s in requests if i >= position]
            nxt = broken_at(data, after[0][1], None)
            allowed = [nxt]
            label = f"before {after[0][1]}"
            if before and before[-1][0] not in later_seen:
                allowed.insert(0, broken_at(data, before[-1][1], True))
                label += f", just after {before[-1][1]}"
            if before and got == nxt:
                later_seen.add(before[-1][0])
        if got not in allowed:
            problems.append(f"{where}, {label}: got {got}, expected one of {allowed}")
    return len(positions), len(addresses), problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("sweeper")
    parser.add_argument("square")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--start-up", type=int, default=2000)
    args = parser.parse_args()
    wrong = 0
    for data in INPUTS:
        landed, count, problems = sweep(os.path.abspath(args.sweeper),
                                        os.path.abspath(args.square), data, args.jobs,
                                        args.start_up)
        for line in problems[:30]:
            print(line)
        print(f"{data!r}: a break landed before {landed} of the run's {count} instructions, "
              f"{len(problems)} wrong")
        wrong += len(problems)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
