#!/usr/bin/env python3
"""Keyboard breaks, and stops and continues, at random moments of many runs of the program,
across inputs and kinds of file: a regular input.txt (a number, a bad token, blanks then a
number), a FIFO fed after a random delay, and standard output a pipe or a terminal (a pty,
whose writes a signal interrupts without their having waited). Every run must end by
itself, with either 255 (a break that came while the run went on: no report, the output a
state that the run passed through) or the run's own outcome (a break that came while it was
ending), and never by a signal. A run still alive after the time limit is a hang: its state
is logged (/proc/PID/stat, wchan, stack, syscall) before it is killed.

    python3 tests/unix/random_breaks.py [--runs N] [--jobs J] [--seed S] SQUARE

A break is sent only once the program has its handler in (/proc/PID/status): before that, a
break ends any program. Prints the counts of outcomes and exits 1 if any run went wrong."""

import argparse
import collections
import concurrent.futures
import os
import random
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import cases  # noqa: E402 (the shared test modules are found above)
import outcome  # noqa: E402
from harness import end_session, run_process, start_process  # noqa: E402

SITES, _ = cases.load()

INPUTS = {"number": b"12", "bad": b"abc", "blanks": b" " * 300 + b"-12"}
HANG_SECONDS = 5.0


def proc_state(pid):
    state = {}
    for name in ("stat", "wchan", "stack", "syscall"):
        try:
            with open(f"/proc/{pid}/{name}") as f:
                state[name] = f.read().strip()
        except OSError as error:
            state[name] = f"({error.strerror})"
    return state


def feed_fifo(path, data, delay, done):
    """Opens the FIFO for writing once the program has it open for reading, after `delay`."""
    time.sleep(delay)
    while not done.is_set():
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:  # no reader yet, or any more
            time.sleep(0.0005)
            continue
        try:
            os.write(fd, data)
        except OSError:
            pass
        os.close(fd)
        return


def read_terminal(master):
    """What the program wrote to the terminal whose master end is `master`, once it ended."""
    got = b""
    while select.select([master], [], [], 0)[0]:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # no slave end left, and nothing more to read
            break
        if not chunk:
            break
        got += chunk
    return got


def catches_breaks(pid):
    """True once the program has its SIGINT handler in, which it keeps until its exit: a
    break before that ends any program, and is not sent."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & (1 << (signal.SIGINT - 1)) != 0
    except OSError:
        pass
    return False


def spin_until(moment):
    """Waits until perf_counter() reaches `moment`; finer than sleep for the short runs."""
    while time.perf_counter() < moment:
        pass


def run_length(square, data):
    """The median time of an undisturbed run on `data`, from its start to its end."""
    lengths = []
    with tempfile.TemporaryDirectory(prefix="square-stress-") as work:
        with open(os.path.join(work, "input.txt"), "wb") as f:
            f.write(data)
        for _ in range(21):
            start = time.perf_counter()
            run_process([square], cwd=work, stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            lengths.append(time.perf_counter() - start)
    return sorted(lengths)[len(lengths) // 2]


def one_run(square, rng, lengths):
    kind = rng.choice(["number", "bad", "blanks", "fifo", "fifo"])
    data = INPUTS["number" if kind == "fifo" else kind]
    normal = outcome.normal(data)
    events = rng.choice(["break", "break", "breaks", "stop", "stop and break"])
    with tempfile.TemporaryDirectory(prefix="square-stress-") as work:
        path = os.path.join(work, "input.txt")
        done = threading.Event()
        feeder = None
        if kind == "fifo":
            os.mkfifo(path)
            feeder = threading.Thread(target=feed_fifo,
                                      args=(path, data, rng.uniform(0, 0.004), done))
        else:
            with open(path, "wb") as f:
                f.write(data)
        terminal = rng.random() < 0.3
        if terminal:
            master, slave = os.openpty()
            tty.setraw(slave)  # the bytes as written, no line discipline's CR
        started = time.perf_counter()
        proc = start_process([square], cwd=work, stdin=subprocess.DEVNULL,
                             stdout=slave if terminal else subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        if terminal:
            os.close(slave)
        if feeder:
            feeder.start()
        sent_break = False
        try:
            plan = {"break": ["INT"], "breaks": ["INT"] * rng.randint(2, 4),
                    "stop": ["STOP", "CONT"] * rng.randint(1, 3),
                    "stop and break": ["STOP", "CONT", "INT"]}[events]
            # Signals come anywhere in the time an undisturbed run takes, and a little after.
            length = lengths[kind] * (3 if kind == "fifo" else 1.3)
            moments = sorted(started + rng.uniform(0, length) for _ in plan)
            for sig, moment in zip(plan, moments):
                spin_until(moment)
                if sig == "INT" and not catches_breaks(proc.pid):
                    # Too early: half the time it is dropped, half the time it comes as soon
                    # as the handler is in, the first moment it may.
                    deadline = time.perf_counter() + 0.01
                    wait = rng.random() < 0.5
                    while (wait and not catches_breaks(proc.pid) and proc.poll() is None and
                           time.perf_counter() < deadline):
                        pass
                    if not catches_breaks(proc.pid):
                        continue
                proc.send_signal(getattr(signal, "SIG" + sig))
                sent_break |= sig == "INT"
        except ProcessLookupError:
            pass
        try:
            out, _ = proc.communicate(timeout=HANG_SECONDS)
            if terminal:
                out = read_terminal(master)
        except subprocess.TimeoutExpired:
            state = proc_state(proc.pid)
            end_session(proc)
            done.set()
            return "hang", f"{kind} {events}: " + " | ".join(f"{k}: {v}" for k, v in state.items())
        finally:
            done.set()
            if feeder:
                feeder.join()
            if terminal:
                os.close(master)
        written = None
        try:
            with open(os.path.join(work, "output.txt"), "rb") as f:
                written = f.read()
        except FileNotFoundError:
            pass
    code = proc.returncode
    where = "a terminal" if terminal else "a pipe"
    label = (f"{kind} {events}, standard output {where}: status {code}, report {out!r}, "
             f"output.txt {written!r}")
    if code < 0:
        return "death by signal", label
    if code == 255 and sent_break:
        ok = out == b"" and written in (None, b"", normal.output)
        return ("break ended the run" if ok else "wrong result"), label
    ok = (code, out, written) == (normal.status, outcome.report(normal, SITES), normal.output)
    return ("run ended as it was" if ok else "wrong result"), label


def run_seeded(square, seed, lengths):
    return one_run(square, random.Random(seed), lengths)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("square")
    parser.add_argument("--runs", type=int, default=2000)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--seed", type=int, default=20261222)
    args = parser.parse_args()
    square = os.path.abspath(args.square)

    lengths = {kind: run_length(square, data) for kind, data in INPUTS.items()}
    lengths["fifo"] = lengths["number"]
    tally, problems = collections.Counter(), []
    seeds = random.Random(args.seed)
    # Processes, not threads: each spins to land its signals, which threads could not do at
    # once under one interpreter lock.
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        for outcome, label in pool.map(run_seeded, [square] * args.runs,
                                       [seeds.random() for _ in range(args.runs)],
                                       [lengths] * args.runs, chunksize=16):
            tally[outcome] += 1
            if outcome in ("hang", "death by signal", "wrong result"):
                problems.append(f"{outcome}: {label}")
    for line in problems[:20]:
        print(line)
    for outcome, count in sorted(tally.items()):
        print(f"  {outcome:22} {count}")
    bad = sum(tally[k] for k in ("hang", "death by signal", "wrong result"))
    print(f"{args.runs - bad} passed, {bad} failed")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
