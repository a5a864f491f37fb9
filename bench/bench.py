#!/usr/bin/env python3
"""Measures square against the limit: a program with square's own entry and system-call stubs
and no library that makes exactly square's requests on a normal run and nothing else
(same_requests.cpp; the benchmark checks under strace that the two make the same requests),
and, for large inputs, a plain loop of 128-byte reads (read_loop.c), on x86-64 and on i386
(linked statically with the i386 C library, whose reads enter the kernel through the kernel's
fast entry, as square's do). Every figure is a ratio against its baseline measured in the
same run, interleaved with it; wall time and large inputs in several series, with the verdict
that of their whole spread. For comparison it also measures what a
C programmer would write (floor.c: the same requests through the C library, linked
statically) and the C library host (built over glibc, and over musl). Last, where the
instructions of a run go, by source file (callgrind, on the program built with line tables).

    python3 bench/bench.py [--runs N] [--series N]

It builds what it needs (the program as released and the same-requests program, in a build
tree of its own, and the C programs with gcc -O2 -static) and prints a table, with a line on
standard error before each step. Needs gcc, the i386 cross compiler, valgrind, strace and
musl-tools besides what builds the program (tools/install-packages bench), and stops at once,
naming what is missing, rather than measure less. The figures are printed, never written into
a document: CI's bench group prints them on every run."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOALS = {"wall": 1.05, "scaling": 1.10, "memory": 1.10}


# Every program measured runs in this environment: a C library's start-up reads every
# variable, so a count would otherwise move with the caller's.
FIXED_ENVIRONMENT = {"PATH": "/usr/bin:/bin"}

# Every program a benchmark starts has SIGINT as an interactive shell's foreground job has it:
# not ignored, whatever the benchmark itself was started with (a background job of a
# non-interactive shell starts with it ignored, and a program that finds it so makes one
# request fewer, and other instructions). Python's own handler is put back to the default by
# each exec.
signal.signal(signal.SIGINT, signal.default_int_handler)


def sh(*argv, **kwargs):
    return subprocess.run(argv, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          **kwargs)


def progress(text):
    print(f"bench: {text} ...", file=sys.stderr, flush=True)


def need(*tools, files=()):
    """Stops, naming the first of `tools` (programs on PATH) or `files` that is missing: a
    benchmark that measured less would put fewer figures in the documents."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    missing += [path for path in files if not os.path.exists(path)]
    if missing:
        raise SystemExit(f"bench: {missing[0]} is missing (tools/install-packages bench)")


def spread_verdict(ratios, goal):
    """The verdict of several series' ratios against a goal: one series may meet it by chance,
    so it is met only when the whole spread is."""
    low, high = min(ratios), max(ratios)
    verdict = ("met" if high <= goal else "NOT met" if low > goal
               else "not shown, the spread crosses it")
    return f"spread {low:.3f} to {high:.3f}; goal <= {goal:.2f}: {verdict}"


def requests(program, directory):
    """The names of the system calls of one run of `program` in `directory`, in order."""
    with tempfile.NamedTemporaryFile(prefix="square-bench-strace-") as trace:
        sh("strace", "-qq", "-o", trace.name, program, cwd=directory, env=FIXED_ENVIRONMENT)
        names = [line.split("(", 1)[0] for line in trace.read().decode().splitlines()]
    return [name for name in names if name and not name.startswith("+++")]


def at_least_one(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("at least 1")
    return value


MUSL_TOOLCHAIN = os.path.join(ROOT, "cmake", "x86_64-linux-musl.cmake")
I386_GCC = "i686-linux-gnu-gcc"
MUSL_GCC_PROFILE = "/usr/lib/x86_64-linux-musl/musl-gcc.specs"


def build_square(work, name, *options, targets=("square",)):
    tree = os.path.join(work, "build-" + name)
    sh("cmake", "-S", ROOT, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", *options)
    sh("cmake", "--build", tree, "--target", *targets)
    return os.path.join(tree, "square")


def same_requests_of(square):
    """The same-requests program built beside the program `square` of a Linux stub build."""
    return os.path.join(os.path.dirname(square), "runtime", "host", "linux", "same_requests")


def build(work):
    progress("building the program and the baselines")
    programs = {"square": build_square(work, "release", targets=("square", "same_requests")),
                "C library host, glibc": build_square(work, "glibc", "-DSQUARE_HOST=libc"),
                "C library host, musl, static": build_square(
                    work, "musl", f"-DCMAKE_TOOLCHAIN_FILE={MUSL_TOOLCHAIN}")}
    for name, static in (("floor", True), ("read_loop", True), ("runner", False),
                         ("peak", False)):
        out = os.path.join(work, name)
        sh("gcc", "-O2", *(["-static"] if static else []), "-o", out,
           os.path.join(ROOT, "bench", name + ".c"))
        programs[name] = out
    programs["same requests"] = same_requests_of(programs["square"])
    # The same program with line tables, which change no instruction: where a run's go.
    programs["square, with line tables"] = build_square(
        work, "lines", "-DCMAKE_CXX_FLAGS=-g", "-DCMAKE_ASM_FLAGS=-g")
    # i386, which runs here natively, for long inputs: its requests enter the kernel through
    # the kernel's fast entry, as the C library's do for its read loop.
    programs["square, i386"] = build_square(
        work, "i686", f"-DCMAKE_TOOLCHAIN_FILE={os.path.join(ROOT, 'cmake', 'i686-linux.cmake')}")
    programs["read_loop, i386"] = os.path.join(work, "read_loop_i386")
    sh(I386_GCC, "-O2", "-static", "-o", programs["read_loop, i386"],
       os.path.join(ROOT, "bench", "read_loop.c"))
    return programs


def instructions(program, directory):
    """User-space instructions of one whole run, start-up included."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                           program], cwd=directory, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, env=FIXED_ENVIRONMENT)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def instructions_by_file(program, directory):
    """The instructions of one whole run, by the source file each came from (an inlined
    function's are its own file's), from callgrind's line tables."""
    with tempfile.NamedTemporaryFile(prefix="square-bench-callgrind-") as out:
        subprocess.run(["valgrind", "--tool=callgrind", "--compress-strings=no",
                        "--compress-pos=no", f"--callgrind-out-file={out.name}", program],
                       cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=FIXED_ENVIRONMENT, check=True)
        lines = out.read().decode().splitlines()
    by_file, unit, current, call_cost = {}, None, None, False
    for line in lines:
        key, _, value = line.partition("=")
        if key == "fl":
            unit = current = value
        elif key in ("fi", "fe"):
            current = value
        elif key == "fn":
            current = unit
        elif key == "calls":
            call_cost = True  # the next cost line is the callee's, counted where it runs
        elif re.fullmatch(r"\d+ \d+", line):
            if not call_cost:
                name = os.path.relpath(current, ROOT)
                by_file[name] = by_file.get(name, 0) + int(line.split()[1])
            call_cost = False
    return by_file


def where_they_go(total, by_file, of=""):
    """The lines of the table of where the `total` instructions of a run (`of`: of what, where
    it is not the Linux program) go, from `by_file`: a count for each source file's name as
    the table shows it. Stops unless the counts add up to `total`."""
    if sum(by_file.values()) != total:
        raise SystemExit(f"bench: the instructions by source file{of} add up to "
                         f"{sum(by_file.values())}, not {total}")
    lines = [f"\nwhere the {total:,} instructions of a run{of} on \"12\" go, by the source file "
             "they come from (an inlined function's are its own file's):\n",
             "| source file | instructions | share |", "|---|---|---|"]
    lines += [f"| {name} | {count:,} | {count / total:.1%} |" for name, count in
              sorted(by_file.items(), key=lambda item: (-item[1], item[0]))]
    return lines


def interleaved(runner, runs, directory, a, b):
    """For a and b: median wall time (us), peak resident memory (KiB), median processor
    time (us)."""
    out = sh(runner, str(runs), directory, a, b, env=FIXED_ENVIRONMENT).stdout.split()
    return ((float(out[0]), int(out[1]), float(out[2])),
            (float(out[3]), int(out[4]), float(out[5])))


def row(label, ours, base, unit, goal, verdict=None):
    """A line of the table; with no goal, a figure for comparison. `verdict`, where given, is
    that of several series (spread_verdict) in place of this one's."""
    ratio = ours / base
    if verdict is None:
        verdict = "no goal" if goal is None else (
            f"<= {goal:.2f}: " + ("met" if ratio <= goal else "NOT met"))
    print(f"| {label} | {ours:,.1f} {unit} | {base:,.1f} {unit} | {ratio:.3f} | {verdict} |",
          flush=True)
    return ratio


def stripped_size(work, program):
    """The program's size as the release ships it."""
    copy = os.path.join(work, "stripped")
    sh("strip", "--strip-all", "--remove-section=.comment", "--remove-section=.note", "-o", copy,
       program)
    return os.path.getsize(copy)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=at_least_one, default=3000,
                        help="runs of each for wall time")
    parser.add_argument("--series", type=at_least_one, default=5,
                        help="series of wall-time runs against the same-requests program")
    parser.add_argument("--scaling-runs", type=at_least_one, default=31,
                        help="runs of each in a series on a large input")
    parser.add_argument("--scaling-series", type=at_least_one, default=3,
                        help="series of runs on each large input")
    args = parser.parse_args()
    need("cmake", "ninja", "g++", "gcc", I386_GCC, "strip", "valgrind", "strace",
         files=[MUSL_GCC_PROFILE])
    host_runs = max(1, args.runs // 3)

    with tempfile.TemporaryDirectory(prefix="square-bench-") as work:
        p = build(work)
        small = os.path.join(work, "small")
        os.mkdir(small)
        with open(os.path.join(small, "input.txt"), "wb") as f:
            f.write(b"12\r\n")

        progress("checking that the baseline makes square's requests and no other")
        ours, limit = requests(p["square"], small), requests(p["same requests"], small)
        if ours != limit:
            raise SystemExit(f"bench: the same-requests program makes {limit}, square {ours}")

        print("| measure | square | baseline | ratio | goal |")
        print("|---|---|---|---|---|", flush=True)
        progress("counting instructions with callgrind")
        library_hosts = [name for name in p if name.startswith("C library host")]
        counted = {name: instructions(p[name], small)
                   for name in ["square", "same requests", "floor"] + library_hosts}
        row("instructions, one run on \"12\" (vs same requests)", counted["square"],
            counted["same requests"], "Ir", None)
        ratios = []
        for n in range(args.series):
            progress(f"timing {args.runs} runs of each, interleaved, series {n + 1} of "
                     f"{args.series}")
            (ours, _, _), (base, _, _) = interleaved(p["runner"], args.runs, small,
                                                     p["square"], p["same requests"])
            ratios.append(row(f"wall time, median of {args.runs} runs, series {n + 1} (vs "
                              "same requests)", ours, base, "us", GOALS["wall"]))
        progress("reading peak memory at exit")
        peaks = [[int(sh(p["peak"], small, p[name]).stdout) for _ in range(5)]
                 for name in ("square", "same requests")]
        row("peak resident memory, VmHWM (vs same requests)", max(peaks[0]), max(peaks[1]),
            "KiB", GOALS["memory"])

        # What a C programmer would write: the same requests through the C library.
        row("instructions, one run on \"12\" (vs floor.c, static glibc)", counted["square"],
            counted["floor"], "Ir", None)
        (ours, _, _), (base, _, _) = interleaved(p["runner"], host_runs, small, p["square"],
                                                 p["floor"])
        row(f"wall time, median of {host_runs} runs (vs floor.c, static glibc)", ours, base,
            "us", None)

        for name in library_hosts:
            progress(f"measuring the {name}")
            row(f"{name}: instructions, one run on \"12\" (vs floor.c)", counted[name],
                counted["floor"], "Ir", None)
            (ours, _, _), (base, _, _) = interleaved(p["runner"], host_runs, small, p[name],
                                                     p["floor"])
            row(f"{name}: wall time, median of {host_runs} runs (vs floor.c)", ours, base, "us",
                None)

        per_mib = {"": [], ", i386": []}
        for mib in (1, 16, 64):
            progress(f"{args.scaling_series} series of {args.scaling_runs} runs of each on "
                     f"{mib} MiB of blanks")
            big = os.path.join(work, f"blanks{mib}")
            os.mkdir(big)
            with open(os.path.join(big, "input.txt"), "wb") as f:
                f.write(b" " * (mib << 20) + b"12")
            for processor, figures in per_mib.items():
                series = [interleaved(p["runner"], args.scaling_runs, big,
                                      p["square" + processor], p["read_loop" + processor])
                          for _ in range(args.scaling_series)]
                times = sorted(((ours[2], base[2]) for ours, base in series),
                               key=lambda pair: pair[0] / pair[1])
                ours, base = times[len(times) // 2]
                # The verdict is that of every series: the row's figures are the middle one's.
                row(f"{mib} MiB of blanks before the token{processor}, processor time, "
                    f"{args.scaling_series} series of {args.scaling_runs} runs (vs 128-byte "
                    "read loop)", ours / 1000, base / 1000, "ms", GOALS["scaling"],
                    spread_verdict([o / b for o, b in times], GOALS["scaling"]))
                figures.append((ours / mib, base / mib))
        for processor, figures in per_mib.items():
            print(f"\nprocessor time per MiB at 1, 16, 64 MiB{processor}, square / read loop: " +
                  ", ".join(f"{o / 1000:.2f} / {b / 1000:.2f} ms" for o, b in figures))
        print("square grows as the read loop does when the ratios above stay level.")
        print(f"wall time against the same requests, {args.series} series: "
              f"{', '.join(f'{r:.3f}' for r in ratios)} ({spread_verdict(ratios, GOALS['wall'])})")
        print(f"square, stripped as released: {stripped_size(work, p['square']):,} bytes")

        progress("counting where the instructions of a run go")
        by_file = instructions_by_file(p["square, with line tables"], small)
        print("\n".join(where_they_go(counted["square"], {f"`{name}`": count for name, count
                                                          in by_file.items()})))


if __name__ == "__main__":
    sys.exit(main())
