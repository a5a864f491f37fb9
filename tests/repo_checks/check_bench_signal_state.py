#!/usr/bin/env python3
"""A program that a benchmark starts finds SIGINT not ignored, even when the benchmark was
started with it ignored (as a background job of a non-interactive shell is): the figures do
not move with the caller's signal state.

    check_bench_signal_state.py SOURCE_DIR"""

import os
import signal
import subprocess
import sys


def ignored_in_a_child():
    """Whether a program started now finds SIGINT ignored (the SigIgn mask of its status)."""
    status = subprocess.run(["cat", "/proc/self/status"], check=True, stdout=subprocess.PIPE,
                            text=True).stdout
    mask = int(next(line for line in status.splitlines() if line.startswith("SigIgn:"))
               .split()[1], 16)
    return bool(mask & (1 << (signal.SIGINT - 1)))


def main():
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    if not ignored_in_a_child():
        print("the check itself cannot ignore SIGINT for its children")
        return 1
    sys.path.insert(0, os.path.join(sys.argv[1], "bench"))
    import bench  # noqa: F401 (what every benchmark imports)
    if ignored_in_a_child():
        print("a program started by a benchmark finds SIGINT ignored")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
