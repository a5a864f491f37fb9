#!/usr/bin/env python3
"""Each benchmark, on a machine without the tools it measures with, stops at once with a
status of failure, naming a missing tool and the install group that brings it, rather than
print a table with fewer figures in it.

    check_bench_refuses.py SOURCE_DIR"""

import os
import subprocess
import sys

BENCHMARKS = ("bench.py", "bench_hosts.py", "bench_processors.py")


def main():
    bench = os.path.join(sys.argv[1], "bench")
    failures = []
    for script in BENCHMARKS:
        done = subprocess.run([sys.executable, os.path.join(bench, script)],
                              env={"PATH": "/nonexistent"}, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        said = done.stderr.decode(errors="replace").strip()
        if (done.returncode == 0 or done.stdout or not said.startswith("bench: ")
                or not said.endswith("is missing (tools/install-packages bench)")):
            failures.append(f"{script}: status {done.returncode}, printed {done.stdout[:80]!r}, "
                            f"said {said[-200:]!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
