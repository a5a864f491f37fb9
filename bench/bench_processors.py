#!/usr/bin/env python3
"""Counts the instructions of one run of square on "12" for every processor with stubs, under
qemu's user-mode emulator, beside the limit (bench/same_requests.cpp: square's own entry and
stubs making exactly its requests and nothing else, which the benchmark checks under qemu's
-strace first) and beside what a C programmer would write (bench/floor.c: the same requests
through that processor's C library, linked statically), counted the same way, and prints each
program's size stripped.

    python3 bench/bench_processors.py

qemu runs one instruction per translation block (-singlestep) and logs every block it runs
(-d nochain,exec); the count is the log's lines. On x86-64 this count is a few more than
callgrind's. Needs the cross compilers and qemu-user (tools/install-packages bench)."""

import argparse
import os
import subprocess
import sys
import tempfile

from bench import (FIXED_ENVIRONMENT, ROOT, need, progress, row,
                   same_requests_of, sh)

sys.path.insert(0, os.path.join(ROOT, "cmake"))
import processors  # noqa: E402 (the table's reader is beside it)

# Each processor of the table of Linux processors: its name here, its toolchain file in cmake/
# (none for this machine's compiler), the prefix of its cross tools, and its qemu.
PROCESSORS = [("x86-64" if p.preset == "default" else p.preset,
               None if p.preset == "default" else f"{p.preset}-linux.cmake",
               "" if p.preset == "default" else p.triple + "-", p.qemu)
              for p in processors.PROCESSORS]


def build(work, name, toolchain, prefix):
    tree = os.path.join(work, "build-" + name)
    options = [f"-DCMAKE_TOOLCHAIN_FILE={os.path.join(ROOT, 'cmake', toolchain)}"] if toolchain else []
    sh("cmake", "-S", ROOT, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", *options)
    sh("cmake", "--build", tree, "--target", "square", "same_requests")
    floor = os.path.join(work, "floor-" + name)
    sh(prefix + "gcc", "-O2", "-static", "-o", floor, os.path.join(ROOT, "bench", "floor.c"))
    stripped = os.path.join(work, "stripped-" + name)
    sh(prefix + "strip", "--strip-all", "--remove-section=.comment", "--remove-section=.note",
       "-o", stripped, os.path.join(tree, "square"))
    return os.path.join(tree, "square"), floor, os.path.getsize(stripped)


def requests(qemu, program, directory):
    """The names of the system calls of one run under qemu, in order."""
    done = subprocess.run([qemu, "-strace", program], cwd=directory, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, errors="replace",
                          env=FIXED_ENVIRONMENT)
    return [line.split(" ", 1)[1].split("(", 1)[0] for line in done.stderr.splitlines()
            if line.split(" ", 1)[0].isdigit() and "(" in line]


def instructions(qemu, program, directory):
    log = os.path.join(directory, "..", "exec.log")
    done = subprocess.run([qemu, "-singlestep", "-d", "nochain,exec", "-D", log, program],
                          cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          env=FIXED_ENVIRONMENT)
    if done.returncode != 0:
        raise SystemExit(f"{program} failed under {qemu}: {done.returncode}")
    with open(log, errors="replace") as f:
        count = sum(1 for line in f if line.startswith("Trace "))
    os.unlink(log)
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.parse_args()
    need("cmake", "ninja", *(tool for _, _, prefix, qemu in PROCESSORS
                             for tool in (prefix + "gcc", prefix + "strip", qemu)))
    with tempfile.TemporaryDirectory(prefix="square-bench-processors-") as work:
        run_dir = os.path.join(work, "run")
        os.mkdir(run_dir)
        with open(os.path.join(run_dir, "input.txt"), "wb") as f:
            f.write(b"12\r\n")
        print("| measure | square | baseline | ratio | goal |")
        print("|---|---|---|---|---|", flush=True)
        sizes = []
        for name, toolchain, prefix, qemu in PROCESSORS:
            progress(f"{name}: building square and its baselines, counting under {qemu}")
            square, floor, size = build(work, name, toolchain, prefix)
            limit = same_requests_of(square)
            ours, theirs = requests(qemu, square, run_dir), requests(qemu, limit, run_dir)
            if ours != theirs or not ours:
                raise SystemExit(f"bench: {name}: the same-requests program makes {theirs}, "
                                 f"square {ours}")
            counted = instructions(qemu, square, run_dir)
            row(f"{name}: instructions under qemu, one run on \"12\" (vs same requests)",
                counted, instructions(qemu, limit, run_dir), "instructions", None)
            row(f"{name}: instructions under qemu, one run on \"12\" (vs floor.c)",
                counted, instructions(qemu, floor, run_dir), "instructions", None)
            sizes.append(f"{name} {size:,}")
        print("\nsquare, stripped as released, in bytes: " + ", ".join(sizes))


if __name__ == "__main__":
    sys.exit(main())
