#!/usr/bin/env python3
"""The suites' harness leaves nothing running after a time-out: a run that outlives its limit
is ended with every process it started, in its own process group or another, traced or not.

    check_harness_ends_sessions.py SOURCE_DIR [STRACE]"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(sys.argv[1], "tests", "lib"))
import harness  # noqa: E402 (the shared test modules are found there)

# Each leaves programs that would sleep for minutes, found again by how long, a time of this
# check's own: children in its group, one in a group of its own, one deaf to SIGTERM.
MARK = f"297.{os.getpid()}"
STRAYS = {
    "children": ["sh", "-c", f"sleep {MARK} & sleep {MARK}"],
    "another group": ["sh", "-c", f"{sys.executable} -c 'import os, time; os.setpgid(0, 0); "
                      f"time.sleep({MARK})' & sleep {MARK}"],
    "deaf to SIGTERM": ["sh", "-c", f"trap '' TERM; sleep {MARK}"],
}


def marked():
    """The processes still running with the mark in their command line."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if MARK.encode() in f.read():
                    found.append(int(entry))
        except (FileNotFoundError, NotADirectoryError, ProcessLookupError):
            continue
    return found


def left_running():
    for _ in range(100):  # a moment for the kernel to take down what was killed
        if not marked():
            return []
        time.sleep(0.01)
    return marked()


def main():
    strays = dict(STRAYS)
    strace = sys.argv[2] if len(sys.argv) > 2 else shutil.which("strace")
    if strace:
        strays["traced"] = [strace, "-f", "-qq", "-o", "/dev/null", "--"] + STRAYS["children"]
    wrong = []
    runs = 0
    for label, argv in strays.items():
        for how in ("run_process", "start_process and finish"):
            runs += 1
            try:
                if how == "run_process":
                    harness.run_process(argv, timeout=0.5, stdout=subprocess.DEVNULL)
                else:
                    harness.finish(harness.start_process(argv, stdout=subprocess.DEVNULL), 0.5)
                wrong.append(f"{label}, {how}: ended before its time-out")
            except subprocess.TimeoutExpired:
                pass
            left = left_running()
            if left:
                wrong.append(f"{label}, {how}: left running: {left}")
                for pid in left:
                    os.kill(pid, 9)
    for line in wrong:
        print(line)
    print(f"harness: {runs} timed-out runs, {len(wrong)} wrong")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
