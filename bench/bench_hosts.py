#!/usr/bin/env python3
"""Measures the Windows and MS-DOS programs against their floors: programs that make the same
requests and nothing else (floor_win32.c, with its own entry and no C run-time, like
square.exe; floor_dos.S, a .COM of the same 15 interrupt 21h requests).

    python3 bench/bench_hosts.py [--pairs N] [--series N] [--dos-rounds N]

Windows: square.exe and the floor run alternately under Wine, one persistent Wine server for
both, N pairs in each series; a series gives the ratio of the medians. Before it measures, it
checks under Wine's relay trace that the two call the same KERNEL32 functions in the same
order.
MS-DOS, in DOSBox: the instructions one run executes, counted exactly by COUNT.COM (which runs
the program under the trap flag; an interrupt 21h request counts as one instruction), which
also lists the interrupt 21h requests made: the floor's must be SQUARE.COM's, AX for AX. DOSBox
carries out DOS itself in its own code, so this is all of the run's emulated work. And the
wall time of one run at DOSBox's default cycles: a session of 10,000 runs of each program,
less one of as many runs of a .COM that only exits, in rounds that change the sessions'
order; the verdict is that of the rounds' whole spread. Last, where SQUARE.COM's instructions
go, by source file: COUNT.COM's count of those that started at each byte, through the line
tables of the linked image.
Needs mingw-w64, wine and dosbox (tools/install-packages bench)."""

import argparse
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

from bench import (ROOT, at_least_one, need, progress, row, sh,
                   spread_verdict, where_they_go)

GOALS = {"windows": 1.01, "dos": 3.0, "dos wall": 1.2, "dos size": 4096}
DOS_RUNS = 10000
# The interrupt 21h functions (AH, in hexadecimal) that take an argument in AL.
AL_MATTERS = {"25", "35", "3D", "44", "4C"}
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
WINE64_LOADER = "/usr/lib/wine/wine64"


def build_host_program(work, name, toolchain, build_type, *options):
    tree = os.path.join(work, "build-" + name)
    sh("cmake", "-S", ROOT, "-B", tree, "-G", "Ninja", f"-DCMAKE_BUILD_TYPE={build_type}",
       f"-DCMAKE_TOOLCHAIN_FILE={os.path.join(ROOT, 'cmake', toolchain)}", *options)
    sh("cmake", "--build", tree, "--target", "square")
    return tree


def dos_program(work, source, name):
    """A .COM from a .S file of bench/: assembled at offset 100h, flat."""
    obj = os.path.join(work, name + ".o")
    sh("gcc", "-m16", "-c", "-o", obj, os.path.join(ROOT, "bench", source))
    out = os.path.join(work, name)
    sh("ld", "-m", "elf_i386", "-Ttext", "0x100", "--oformat", "binary", "-o", out, obj)
    return out


def windows(work, pairs, series):
    progress("building square.exe and the Windows floor")
    exe = os.path.join(build_host_program(work, "windows", "mingw-w64.cmake", "Release"),
                       "square.exe")
    floor = os.path.join(work, "floor.exe")
    sh("x86_64-w64-mingw32-gcc", "-O2", "-nostdlib", "-Wl,-e,floor_start", "-s", "-o", floor,
       os.path.join(ROOT, "bench", "floor_win32.c"), "-lkernel32")
    run_dir = os.path.join(work, "windows")
    os.mkdir(run_dir)
    with open(os.path.join(run_dir, "input.txt"), "wb") as f:
        f.write(b"12\r\n")
    # The 64-bit loader, started straight: the `wine` command picks the 32-bit one whenever
    # Debian's wine32 is installed, and that one starts a 64-bit program as a further process.
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "wineprefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", WINELOADER=WINE64_LOADER)
    progress("making a Wine prefix")
    subprocess.run(["setarch", "-R", "wineboot", "--init"], env=env, **QUIET)
    subprocess.run(["wineserver", "--wait"], env=env, **QUIET)
    subprocess.run(["setarch", "-R", "wineserver", "-p"], env=env, **QUIET)
    try:
        def once(program):
            start = time.perf_counter()
            done = subprocess.run(["setarch", "-R", WINE64_LOADER, program], cwd=run_dir,
                                  env=env, **QUIET)
            elapsed = time.perf_counter() - start
            if done.returncode != 0:
                raise SystemExit(f"{program} failed under Wine: {done.returncode}")
            return elapsed * 1e6

        for program in (exe, floor):  # Wine's first start of each is slow
            once(program)
        progress("checking under Wine's relay trace that the floor makes square.exe's requests")
        ours, theirs = kernel32_calls(exe, run_dir, env), kernel32_calls(floor, run_dir, env)
        if ours != theirs or not ours:
            raise SystemExit(f"bench: the Windows floor makes {theirs}, square.exe {ours}")
        ratios = []
        for n in range(series):
            progress(f"Windows series {n + 1} of {series}: {pairs} pairs, interleaved")
            times = ([], [])
            for i in range(pairs):
                order = (0, 1) if i % 2 == 0 else (1, 0)
                for which in order:
                    times[which].append(once((exe, floor)[which]))
            ratios.append(row(f"Windows: wall time under Wine, median of {pairs} runs, "
                              f"series {n + 1} (vs floor)", statistics.median(times[0]),
                              statistics.median(times[1]), "us", GOALS["windows"]))
    finally:
        subprocess.run(["wineserver", "-k"], env=env, **QUIET)
    return (f"Windows: square.exe {os.path.getsize(exe):,} bytes, imports "
            f"{', '.join(pe_imports(exe))}; ratios {', '.join(f'{r:.3f}' for r in ratios)} "
            f"({spread_verdict(ratios, GOALS['windows'])})")


def kernel32_calls(program, run_dir, env):
    """The KERNEL32 functions that `program` itself calls in one run, in order: the calls of
    Wine's relay trace that return into the program's image (at mingw-w64's 0x140000000)."""
    done = subprocess.run(["setarch", "-R", WINE64_LOADER, program], cwd=run_dir,
                          env=dict(env, WINEDEBUG="+relay"), stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          errors="replace")
    called = re.compile(r"^[0-9a-f]+:Call KERNEL32\.(\w+)\(.*\) ret=14000[0-9a-f]{4}$")
    return [m.group(1) for m in map(called.match, done.stderr.splitlines()) if m]


def pe_imports(path):
    out = sh("x86_64-w64-mingw32-objdump", "-p", path).stdout.decode()
    return [line.split(":", 1)[1].strip() for line in out.splitlines() if "DLL Name:" in line]


DOSBOX_CONF = """\
[sdl]
output=surface
[cpu]
core=normal
cputype=386
cycles=auto
[mixer]
nosound=true
[speaker]
pcspeaker=false
"""


def dosbox(drive, batch):
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write("@ECHO OFF\r\n" + "".join(line + "\r\n" for line in batch))
    conf = drive + ".conf"
    with open(conf, "w") as f:
        f.write(DOSBOX_CONF)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    start = time.perf_counter()
    subprocess.run(["dosbox", "-conf", conf, "-c", f"mount c {drive}", "-c", "c:", "-c",
                    "call RUN.BAT", "-c", "exit"], env=env, timeout=600, check=True, **QUIET)
    return time.perf_counter() - start


def by_source_file(elf, profile):
    """Instructions by the source file they come from, from COUNT.COM's profile of the image
    at 100h and the line tables of the linked image. The link gives a function it made a copy
    of no file: that copy's instructions are under the function's name."""
    counts = struct.unpack(f"<{len(profile) // 2}H", profile)
    started = [offset for offset, count in enumerate(counts) if count]
    answer = sh("addr2line", "-f", "-C", "-e", elf, *(hex(0x100 + o) for o in started))
    lines = answer.stdout.decode().splitlines()
    by_file = {}
    for offset, function, place in zip(started, lines[0::2], lines[1::2]):
        source = place.rsplit(":", 1)[0]
        name = (f"`{function.split('(')[0]}` (no file)" if source.endswith("<artificial>")
                else f"`{os.path.relpath(source, ROOT)}`")
        by_file[name] = by_file.get(name, 0) + counts[offset]
    return by_file


def dos(work, rounds):
    progress("building SQUARE.COM, the DOS floor and COUNT.COM")
    # With line tables, which the .COM file does not hold: it is the release's, byte for byte.
    tree = build_host_program(work, "dos", "dos-m16.cmake", "MinSizeRel",
                              "-DCMAKE_CXX_FLAGS_MINSIZEREL=-Os -DNDEBUG -g",
                              "-DCMAKE_ASM_FLAGS_MINSIZEREL=-g")
    com = os.path.join(tree, "square.com")
    drive = os.path.join(work, "dos")
    os.mkdir(drive)
    shutil.copy(com, os.path.join(drive, "SQUARE.COM"))
    for source, name in (("floor_dos.S", "FLOOR.COM"), ("count_dos.S", "COUNT.COM")):
        shutil.copy(dos_program(work, source, name), os.path.join(drive, name))
    with open(os.path.join(drive, "EMPTY.COM"), "wb") as f:
        f.write(b"\xb8\x00\x4c\xcd\x21")  # mov ax, 4C00h; int 21h
    with open(os.path.join(drive, "INPUT.TXT"), "wb") as f:
        f.write(b"12\r\n")

    progress("counting the instructions and the requests of a run in DOSBox")
    dosbox(drive, ["COUNT SQUARE.COM>SQUARE.TXT", "COPY OUTPUT.TXT SQUARE.OUT",
                   "COPY PROFILE.BIN SQUARE.PRO",
                   "COUNT FLOOR.COM>FLOOR.TXT", "COPY OUTPUT.TXT FLOOR.OUT"])
    counts, requests = [], []
    for name in ("SQUARE", "FLOOR"):
        with open(os.path.join(drive, name + ".OUT"), "rb") as f:
            if f.read() != b"144":
                raise SystemExit(f"{name}.COM did not write 144 in DOSBox")
        with open(os.path.join(drive, name + ".TXT")) as f:
            count, made = f.read().splitlines()
        counts.append(int(count))
        requests.append(made.split())
    # The interrupt 21h requests as COUNT.COM saw them made: the function (AH), with AL where
    # DOS reads it (the vector, the IOCTL subfunction, the access mode, the exit code).
    requests = [[r if r[:2] in AL_MATTERS else r[:2] for r in made] for made in requests]
    if requests[0] != requests[1] or not requests[0]:
        raise SystemExit(f"bench: FLOOR.COM makes {requests[1]}, SQUARE.COM {requests[0]}")
    row("MS-DOS: instructions of one run on \"12\", in DOSBox (vs floor)", counts[0], counts[1],
        "instructions", GOALS["dos"])
    with open(os.path.join(drive, "SQUARE.PRO"), "rb") as f:
        by_file = by_source_file(os.path.join(tree, "square.elf"), f.read())
    profile = where_they_go(counts[0], by_file, " of SQUARE.COM")

    # Wall time: a DOSBox session of RUNS runs of a program, one batch line each, at DOSBox's
    # default cycles, less a session of as many runs of a .COM that only exits (the batch
    # lines, the loads, DOSBox's own start), is the time of that many runs.
    ratios, per_instruction, budgets = [], [], []
    for n in range(rounds):
        progress(f"MS-DOS round {n + 1} of {rounds}: sessions of {DOS_RUNS} runs")
        order = ("SQUARE", "FLOOR", "EMPTY")[n % 3:] + ("SQUARE", "FLOOR", "EMPTY")[:n % 3]
        session = {name: dosbox(drive, [name] * DOS_RUNS) for name in order}
        per_run = {name: (session[name] - session["EMPTY"]) / DOS_RUNS * 1e6
                   for name in ("SQUARE", "FLOOR")}
        ratios.append(row(f"MS-DOS: wall time of one run, sessions of {DOS_RUNS} runs, round "
                          f"{n + 1} (vs floor)", per_run["SQUARE"], per_run["FLOOR"], "us",
                          GOALS["dos wall"]))
        # DOSBox runs a fixed number of instructions a millisecond: a run of SQUARE.COM takes
        # the time of its instructions, the floor's the time its requests take the host. At
        # SQUARE.COM's time for an instruction, the count a run may have for the wall goal.
        per_instruction.append(per_run["SQUARE"] / counts[0])
        budgets.append(GOALS["dos wall"] * per_run["FLOOR"] / per_instruction[-1])

    size = os.path.getsize(com)
    most = ", ".join(f"{b:,.0f}" for b in budgets)
    return (f"MS-DOS: SQUARE.COM {size:,} bytes (goal: under {GOALS['dos size']:,}: "
            f"{'met' if size < GOALS['dos size'] else 'NOT met'}); wall time of a run, ratios "
            f"{', '.join(f'{r:.3f}' for r in ratios)} ({spread_verdict(ratios, GOALS['dos wall'])})"
            f"; SQUARE.COM's time for an instruction, by round: "
            f"{', '.join(f'{t:.3f}' for t in per_instruction)} us, at which the wall goal is a "
            f"run of at most {most} instructions "
            f"(SQUARE.COM: {counts[0]:,})"), profile


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pairs", type=at_least_one, default=200,
                        help="runs of each in a Windows series")
    parser.add_argument("--series", type=at_least_one, default=3)
    parser.add_argument("--dos-rounds", type=at_least_one, default=3,
                        help=f"rounds of MS-DOS sessions of {DOS_RUNS} runs each")
    args = parser.parse_args()
    need("cmake", "ninja", "gcc", "ld", "addr2line", "x86_64-w64-mingw32-gcc",
         "x86_64-w64-mingw32-objdump", "wine", WINE64_LOADER, "dosbox")
    with tempfile.TemporaryDirectory(prefix="square-bench-hosts-") as work:
        print("| measure | square | baseline | ratio | goal |")
        print("|---|---|---|---|---|", flush=True)
        dos_summary, dos_profile = dos(work, args.dos_rounds)
        summary = [dos_summary, windows(work, args.pairs, args.series)]
        print("\n" + "\n".join(summary))
        print("\n".join(dos_profile))


if __name__ == "__main__":
    sys.exit(main())
