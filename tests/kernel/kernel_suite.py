"""Boots one processor's own Debian kernel under qemu-system with the program, its guest runner
(the guest's /init), the stubs' unit test and an ext4 disk, and judges what the runner saw:
every case of the shared table, the states of a real file system and the breaks below, the
break landed at each instruction of the break window, and the unit test.

    kernel_suite.py DEBIAN-ARCH --square PROGRAM --runner RUNNER --objdump OBJDUMP
                    [--program TEST --libraries ROOT]...

The kernel comes from the package registry through tools/fetch-kernel (cached). The suite fails
on a case that fails or is missing, a line it cannot read, a guest that does not power off in
time, or a kernel it cannot have."""

import argparse
import lzma
import os
import re
import subprocess
import sys
import tempfile
import time
from collections import namedtuple

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "lib"))
sys.path.insert(0, os.path.join(ROOT, "cmake"))

import cases  # noqa: E402
import initramfs  # noqa: E402
import outcome  # noqa: E402
from harness import run_process  # noqa: E402
import processors  # noqa: E402

SITES, CASES = cases.load()

# A case of the guest: how it is set up and disturbed (the runner's words: see
# guest_runner.cpp), and what the run must give. stdout is the exact bytes, or Prefix(bytes):
# any beginning of them.
Case = namedtuple("Case", "name input output stdout_kind action status stdout output_after fifo "
                         "where", defaults=("ram",))
Prefix = namedtuple("Prefix", "whole")


def file_of(data):
    return "file:" + data.hex()


def state_of(field):
    """A file state of the shared table in the runner's words."""
    if isinstance(field, bytes):
        return file_of(field)
    return {None: "none", "dir": "dir"}[field]


def shared_cases():
    return [Case(c.name, state_of(c.input), state_of(c.output_before), "pipe", "run", c.status,
                 c.report, state_of(c.output_after), b"") for c in CASES]


# What output.txt is after a run when it was a device, a socket or a FIFO: still that.
KEPT_OUTPUT = {"full": "link", "null": "link", "socket": "socket", "fifo": "fifo"}


def state(name, inp, output, stdout_kind, action, want, whole_report=True, fifo=b""):
    """A case whose result is an outcome of the tests' tables (tests/lib/outcome.py): its
    status, its report (or, where a break may stop it, any beginning of it) and what
    output.txt then holds."""
    line = outcome.report(want, SITES)
    return Case(name, inp, output, stdout_kind, action, want.status,
                line if whole_report else Prefix(line),
                KEPT_OUTPUT.get(output) or state_of(want.output), fifo)


# Files past 2 GiB: a 32-bit program's open without O_LARGEFILE is refused on a disk file system
# (EOVERFLOW), where the initramfs's root lets it pass. They run on both.
LARGE_FILES = [
    state("old_output_past_2_gib_replaced", file_of(b"12 "), "big", "pipe", "run",
          outcome.normal(b"12 ")),
    state("input_past_2_gib_read", "big:" + b"12 ".hex(), "none", "pipe", "run",
          outcome.normal(b"12 ")),
]
ON_DISK = [c._replace(name=c.name + "_on_disk", where="disk") for c in LARGE_FILES]

# What a real file system, a device, a FIFO, a socket and a pipe do to a run, and breaks while
# the program waits on them.
FIFO = "fifo"
HOST_STATES = [
    state("output_full_device", file_of(b"12"), "full", "pipe", "run",
          outcome.failed(b"12", "write", 101)),
    state("output_null_device", file_of(b"-12"), "null", "pipe", "run",
          outcome.normal(b"-12")),
    # ENXIO, as from a FIFO with no reader, but no reader will ever come: no waiting.
    state("output_a_socket", file_of(b"12"), "socket", "pipe", "run",
          outcome.failed(b"12", "open_output", 152)),
    state("input_a_fifo", FIFO, "none", "pipe", "feed:" + b"12".hex(),
          outcome.normal(b"12")),
    state("output_a_fifo", file_of(b"12"), FIFO, "pipe", "drain", outcome.normal(b"12"),
          fifo=outcome.normal(b"12").output),
    *LARGE_FILES,
    state("report_to_a_full_non_blocking_pipe", file_of(b"abc"), "none",
          "fullpipe-nonblocking", "run", outcome.normal(b"abc")),
    state("break_while_the_read_waits", FIFO, "none", "pipe", "feed-break:" + b"12".hex(),
          outcome.broken(b"12", "read", made=False)),
    state("break_while_the_open_waits_for_a_writer", FIFO, "none", "pipe", "break",
          outcome.broken(b"12", "open_input", made=False, previous=None)),
    state("break_while_the_create_waits_for_a_reader", file_of(b"12"), FIFO, "pipe",
          "break", outcome.broken(b"12", "open_output", made=False)),
    # Breaks once the run is ending: the report gives up waiting, the outcome stays.
    state("break_while_the_report_waits_for_room", file_of(b"abc"), "none",
          "fullpipe-nonblocking", "break", outcome.normal(b"abc"), whole_report=False),
    state("late_break_as_the_report_waits_on_a_full_pipe", file_of(b"abc"), "none",
          "fullpipe", "break", outcome.normal(b"abc"), whole_report=False),
    state("break_ignored_by_the_caller", FIFO, "none", "pipe", "ignored-break",
          outcome.normal(b"12")),
]


# The break landing at each instruction of the break-aware system call's window, from its begin
# label to the system call instruction, before it is carried out: a request that would wait
# (the open of a FIFO with no writer, a read of a FIFO that gets no data) and a read of a
# regular file. The runner's words for the input, the request's number (its row's column) and
# what the break table says.
Window = namedtuple("Window", "name input syscall step request target")
WINDOWS = [
    Window("open_of_a_fifo_with_no_writer", "fifo", "openat", "open_input", "open_input",
           "waitable"),
    Window("read_of_a_fifo_with_no_data", "silent-fifo", "read", "read", "read", "waitable"),
    Window("read_of_a_regular_file", file_of(b"12"), "read", "read", "read", "regular_file"),
]


# i386: a break landing at each instruction of the kernel's own entry (__kernel_vsyscall) as a
# plain request passes through it, on "12". The request is made whatever comes: the break ends
# the run once it is made, or, at the exit, changes nothing. (The runner's words: the case's
# name, the request's system call number on i386 and which such request it is; what it must
# give.)
EntryCase = namedtuple("EntryCase", "name number nth status output")
ENTRY_CASES = [EntryCase("close_of_input_txt", 6, 1, 255, "file:" + b"144".hex()),
               EntryCase("write_of_the_digits", 4, 1, 255, "file:" + b"144".hex()),
               EntryCase("exit", 252, 1, 0, "file:" + b"144".hex())]
ENTRY_STEPS = 16  # more than the entry has instructions
ENTRY_RESULT = re.compile(r"square-guest: entry (\S+) (\d+) (?:beyond|status=(-?\d+) "
                          r"stdout=([0-9a-f]*) output=(\S+))\s*$")


def entry_lines(row, program):
    if row.stubs != "i386":
        return b""
    # Past the start-up, which looks at the entry's bytes.
    started = symbols(program)["square_linux_entry"]
    return "".join(f"entry {c.name} {file_of(b'12')} {c.number} {c.nth} {started:x} " +
                   " ".join(str(step) for step in range(ENTRY_STEPS)) + "\n"
                   for c in ENTRY_CASES).encode()


def symbols(program):
    """The program's symbols: name -> address."""
    listed = run_process(["readelf", "-sW", program], stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    found = {}
    for line in listed.splitlines():
        fields = line.split()
        if len(fields) == 8 and fields[0][:-1].isdigit() and fields[0].endswith(":"):
            found[fields[7]] = int(fields[1], 16)
    return found


def window_of(program, objdump):
    """The addresses of the window's instructions, from its begin label to the system call
    instruction itself, and that of the instruction after the system call's."""
    where = symbols(program)
    begin, call = where["square_waitable_begin"], where["square_waitable_call"]
    listing = run_process([objdump, "-d", f"--start-address={begin:#x}",
                              f"--stop-address={call + 16:#x}", program],
                          stdout=subprocess.PIPE, text=True, check=True).stdout
    addresses = [int(m, 16) for m in re.findall(r"^\s*([0-9a-f]+):\s", listing, re.M)]
    positions = [a for a in addresses if a <= call]
    after = min(a for a in addresses if a > call)
    return positions, after


def window_lines(row, positions, after):
    return "".join(
        f"window {w.name} {w.input} {getattr(row, w.syscall)} {positions[0]:x} {after:x} " +
        " ".join(f"{p:x}" for p in positions) + "\n" for w in WINDOWS).encode()


WINDOW_RESULT = re.compile(r"square-guest: window (\S+) ([0-9a-f]+) status=(-?\d+) "
                           r"stdout=([0-9a-f]*) output=(\S+) made=([01])\s*$")


def judge_window(window, match):
    """What is wrong with a break landed in the window, or None: the request is given up
    unless the break table makes it in full, and the run ends as the break table says."""
    made = outcome.made_in_full(window.request, window.target)
    want = state(window.name, window.input, "none", "pipe", "break",
                 outcome.broken(b"12", window.step, made, previous=None))
    wrong = differences(want, int(match.group(3)), bytes.fromhex(match.group(4)),
                        match.group(5))
    if match.group(6) == "1":
        wrong.append("the system call was made after the break")
    return "; ".join(wrong) or None


def plan_of(all_cases):
    return "".join(f"{c.name} {c.input} {c.output} {c.stdout_kind} {c.action} {c.where}\n"
                   for c in all_cases).encode()


# The modules that give the guest its disk and the file system on it, by name; each is loaded
# after those it depends on. A module the kernel has built in has no file.
DISK_MODULES = {"virtio-blk-pci": ["virtio_pci", "virtio_blk", "crc32c_generic", "ext4"],
                "virtio-blk-device": ["virtio_mmio", "virtio_blk", "crc32c_generic", "ext4"],
                "virtio-blk-ccw": ["virtio_ccw", "virtio_blk", "crc32c_generic", "ext4"]}


def modules_of(kernel, disk):
    """The kernel's modules for `disk`, with what they depend on, in an order to load them:
    initramfs files /modules/NN-NAME.ko, decompressed."""
    root = kernel[:kernel.index("/boot/")]
    files = {}
    for tree in ("lib/modules", "usr/lib/modules"):
        for folder, _, names in os.walk(os.path.join(root, tree)):
            for name in names:
                if name.endswith((".ko", ".ko.xz")):
                    files[name.split(".ko")[0].replace("-", "_")] = os.path.join(folder, name)
    loaded = {}  # name -> the module, in the order to load them

    def add(name):
        name = name.replace("-", "_")
        if name in loaded or name not in files:
            return
        data = read_module(files[name])
        found = re.search(rb"(?:^|\0)depends=([^\0]*)\0", data)
        for needed in (found.group(1).decode().split(",") if found and found.group(1) else []):
            add(needed)
        loaded[name] = data

    for name in DISK_MODULES[disk]:
        add(name)
    return {f"modules/{n:02d}-{name}.ko": (data, 0o644)
            for n, (name, data) in enumerate(loaded.items())}


def read_module(path):
    with open(path, "rb") as f:
        data = f.read()
    return lzma.decompress(data) if path.endswith(".xz") else data


def disk_image(path):
    """An empty ext4 file system of 64 MiB, made on the host."""
    with open(path, "wb") as f:
        f.truncate(64 << 20)
    run_process(["mke2fs", "-q", "-F", "-t", "ext4", path], check=True)


RESULT = re.compile(r"square-guest: result (\S+) status=(-?\d+) stdout=([0-9a-f]*) "
                    r"output=(\S+) input=(\S+) fifo=([0-9a-f]*)( late)?\s*$")
PROGRAM = re.compile(r"square-guest: program (\S+) status=(-?\d+)\s*$")


def differences(case, status, stdout, output):
    """How a run's status, standard output and output.txt differ from what `case` wants."""
    wrong = []
    if status != case.status:
        wrong.append(f"status {status}, not {case.status}")
    if isinstance(case.stdout, Prefix):
        if not case.stdout.whole.startswith(stdout):
            wrong.append(f"standard output {stdout!r}, not a beginning of {case.stdout.whole!r}")
    elif stdout != case.stdout:
        wrong.append(f"standard output {stdout!r}, not {case.stdout!r}")
    if output != case.output_after:
        wrong.append(f"output.txt {output}, not {case.output_after}")
    return wrong


def judge(case, match):
    """What is wrong with one result line, or None."""
    inp, fifo = match.group(5), bytes.fromhex(match.group(6))
    wrong = ["the program outlived its case"] if match.group(7) else []
    wrong += differences(case, int(match.group(2)), bytes.fromhex(match.group(3)),
                         match.group(4))
    # input.txt as it was before the run (a file past 2 GiB keeps its size).
    expected_input = {"big": "size:%d" % (3 << 30)}.get(case.input.split(":")[0], case.input)
    if inp != expected_input:
        wrong.append(f"input.txt {inp}, not {expected_input}")
    if fifo != case.fifo:
        wrong.append(f"the output FIFO gave {fifo!r}, not {case.fifo!r}")
    return "; ".join(wrong) or None


def elf_needs(path):
    """The dynamic loader an ELF file names (None: static) and the libraries it needs."""
    described = run_process(["readelf", "-l", "-d", "-W", path], stdout=subprocess.PIPE,
                            text=True, check=True).stdout
    loader = re.search(r"Requesting program interpreter: (\S+)\]", described)
    return (loader and loader.group(1),
            re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", described))


def libraries_of(program, root):
    """The dynamic loader that `program` names, at that path, and the libraries it needs, with
    theirs, in the folder where the runner has the loader look (/guestlib), taken from `root`."""
    def found(name):
        for folder in ("lib", "lib64", "usr/lib"):
            path = os.path.join(root, folder, os.path.basename(name))
            if os.path.exists(path):
                return os.path.realpath(path)
        raise SystemExit(f"kernel_suite: {name} is not in {root}")

    loader, wanted = elf_needs(program)
    if loader is None:
        return {}
    files = {loader.lstrip("/"): initramfs.program(found(loader))}
    while wanted:
        name = wanted.pop()
        if "guestlib/" + name not in files:
            path = found(name)
            files["guestlib/" + name] = initramfs.program(path)
            wanted += elf_needs(path)[1]
    return files


def qemu_command(row, kernel, initrd, disk):
    command = [row.system, "-M", row.machine, "-m", "512", "-nographic", "-no-reboot",
               "-kernel", kernel, "-initrd", initrd,
               "-drive", f"file={disk},format=raw,if=none,id=disk",
               "-device", f"{row.disk},drive=disk",
               "-append", f"console={row.console} quiet loglevel=1 panic=-1"]
    if row.vcpu != "-":
        command += ["-cpu", row.vcpu]
    if row.system == "qemu-system-i386":
        command += ["-accel", "tcg"]  # the 686 kernel stops at its first rdrand under KVM
    return command


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("debian", help="the processor's Debian architecture")
    parser.add_argument("--square", required=True)
    parser.add_argument("--runner", required=True)
    parser.add_argument("--program", action="append", default=[],
                        help="a test program run in the guest, which must exit with 0")
    parser.add_argument("--libraries", help="the root that the test programs' libraries are in")
    parser.add_argument("--objdump", required=True, help="the processor's objdump")
    parser.add_argument("--timeout", type=int, default=600)
    args = parser.parse_args()

    row = processors.by("debian", args.debian)
    if row is None or row.kernel == "-":
        raise SystemExit(f"kernel_suite: no kernel for {args.debian} in cmake/processors.txt")
    package = row.kernel if ":" in row.kernel else row.kernel + ":" + row.debian
    fetched = run_process([os.path.join(ROOT, "tools", "fetch-kernel"), package, row.release],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if fetched.returncode != 0:
        raise SystemExit("kernel_suite: no kernel to be had:\n" + fetched.stderr)
    print(fetched.stderr.strip().splitlines()[-1], flush=True)
    kernel = fetched.stdout.strip()

    all_cases = shared_cases() + HOST_STATES + ON_DISK
    positions, after = window_of(args.square, args.objdump)
    with tempfile.TemporaryDirectory(prefix="square-kernel-") as work:
        initrd = os.path.join(work, "initrd.cpio")
        files = {"init": initramfs.program(args.runner), "square": initramfs.program(args.square),
                 "plan": (plan_of(all_cases) + window_lines(row, positions, after) +
                          entry_lines(row, args.square), 0o644)}
        files.update(modules_of(kernel, row.disk))
        disk = os.path.join(work, "disk.img")
        disk_image(disk)
        for program in args.program:
            files["programs/" + os.path.basename(program)] = initramfs.program(program)
            files.update(libraries_of(program, args.libraries))
        initramfs.write(initrd, files, directories=["dev", "proc"])

        command = qemu_command(row, kernel, initrd, disk)
        print(" ".join(command), flush=True)
        started = time.monotonic()
        try:
            booted = run_process(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=args.timeout)
        except subprocess.TimeoutExpired as expired:
            console = (expired.output or b"").decode("latin-1")
            print(console)
            raise SystemExit(f"kernel_suite: the guest did not power off in {args.timeout} s")
        seconds = time.monotonic() - started
    console = booted.stdout.decode("latin-1").replace("\r", "")

    seen, windows, entries, failures, lines = {}, {}, {}, [], console.splitlines()
    for line in lines:
        if "square-guest:" not in line:
            continue
        line = line[line.index("square-guest:"):]
        if line.startswith(("square-guest: kernel ", "square-guest: done")):
            print(line)
        elif line.startswith("square-guest: result "):
            match = RESULT.match(line)
            if not match:
                failures.append(f"unreadable: {line}")
            else:
                seen[match.group(1)] = match
        elif line.startswith("square-guest: window "):
            match = WINDOW_RESULT.match(line)
            if not match:
                failures.append(f"unreadable: {line}")
            else:
                windows[(match.group(1), int(match.group(2), 16))] = match
        elif line.startswith("square-guest: entry "):
            match = ENTRY_RESULT.match(line)
            if not match:
                failures.append(f"unreadable: {line}")
            else:
                entries[(match.group(1), int(match.group(2)))] = match
        elif line.startswith("square-guest: program "):
            match = PROGRAM.match(line)
            if not match or match.group(2) != "0":
                failures.append(line)
            else:
                seen["program " + match.group(1)] = match
        else:
            failures.append(line)  # an error of the runner, or a failed program's output

    for case in all_cases:
        match = seen.get(case.name)
        wrong = "missing" if match is None else judge(case, match)
        print(f"{'FAIL' if wrong else 'ok  '} {case.name}" + (f": {wrong}" if wrong else ""))
        if wrong:
            failures.append(f"{case.name}: {wrong}")
    for window in WINDOWS:
        for position in positions:
            match = windows.get((window.name, position))
            wrong = "missing" if match is None else judge_window(window, match)
            label = f"window {window.name} at {position - positions[0]:+d}"
            print(f"{'FAIL' if wrong else 'ok  '} {label}" + (f": {wrong}" if wrong else ""))
            if wrong:
                failures.append(f"{label}: {wrong}")
    for case in ENTRY_CASES if row.stubs == "i386" else []:
        landed = 0
        for step in range(ENTRY_STEPS):
            match = entries.get((case.name, step))
            if match is not None and match.group(3) is None:
                break  # beyond: the entry had returned
            label = f"entry {case.name} at {step}"
            wrong = "missing" if match is None else (
                None if (int(match.group(3)), match.group(4), match.group(5)) ==
                (case.status, "", case.output) else
                f"status={match.group(3)} stdout={match.group(4)} output={match.group(5)}, "
                f"want status={case.status} output={case.output}")
            print(f"{'FAIL' if wrong else 'ok  '} {label}" + (f": {wrong}" if wrong else ""))
            if wrong:
                failures.append(f"{label}: {wrong}")
            landed += 1
        # At least at the entry's pushes, its move and its step into the kernel.
        if landed < 5:
            failures.append(f"entry {case.name}: the break landed at {landed} positions only")
    for program in args.program:
        name = "program " + os.path.basename(program)
        print(f"{'ok  ' if name in seen else 'FAIL'} {name}")
        if name not in seen:
            failures.append(f"{name}: failed or missing")
    if "square-guest: done" not in console:
        failures.append("the runner never finished")
    print(f"{row.debian} on {row.kernel}: {len(all_cases)} cases, {len(WINDOWS)} windows of "
          f"{len(positions)} positions and {len(args.program)} programs in {seconds:.1f} s")
    if failures:
        print(console[-6000:])
        raise SystemExit("kernel_suite: " + str(len(failures)) + " failed:\n  " +
                         "\n  ".join(failures))


if __name__ == "__main__":
    main()
