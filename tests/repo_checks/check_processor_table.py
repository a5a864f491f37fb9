#!/usr/bin/env python3
"""Checks that what cannot read the table of Linux processors (cmake/processors.txt) agrees
with it: each row's stubs folder and toolchain file, and CMakePresets.json, whose processor
presets tools/write-presets writes from the table; and that no toolchain file or preset of a
Linux processor is missing from the table. Prints each disagreement; exits 1 if there is any.

    python3 tests/repo_checks/check_processor_table.py SOURCE_DIR"""

import glob
import json
import os
import subprocess
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
sys.path.insert(0, os.path.join(ROOT, "cmake"))
import processors  # noqa: E402


def main():
    wrong = []
    with open(os.path.join(ROOT, "CMakePresets.json")) as f:
        presets = json.load(f)
    configure = {p["name"]: p for p in presets["configurePresets"]}
    done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "write-presets"),
                           "--check"], stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        wrong.append(done.stdout.strip())

    for p in processors.PROCESSORS:
        for stub in ("syscall.S", "start.S", "linux_arch.h"):
            if not os.path.exists(os.path.join(ROOT, "runtime", "host", "linux", p.stubs, stub)):
                wrong.append(f"{p.debian}: runtime/host/linux/{p.stubs}/{stub} is missing")
        if p.preset != "default":
            toolchain = f"cmake/{p.preset}-linux.cmake"
            path = os.path.join(ROOT, toolchain)
            if not os.path.exists(path):
                wrong.append(f"{p.debian}: {toolchain} is missing")
            else:
                with open(path) as f:
                    if f"set(SQUARE_LINUX_PACKAGE {p.debian})" not in f.read():
                        wrong.append(f"{p.debian}: {toolchain} does not name its row")

    # A Linux toolchain file or preset that the table does not know.
    table_presets = {p.preset for p in processors.PROCESSORS}
    for path in glob.glob(os.path.join(ROOT, "cmake", "*-linux.cmake")):
        preset = os.path.basename(path)[:-len("-linux.cmake")]
        if preset not in table_presets:
            wrong.append(f"cmake/{preset}-linux.cmake: no row of cmake/processors.txt")
    for name, preset in configure.items():
        toolchain = preset.get("toolchainFile", "")
        if toolchain.endswith("-linux.cmake") and name not in table_presets:
            wrong.append(f"preset {name}: a Linux processor that cmake/processors.txt lacks")

    for line in wrong:
        print(line)
    print(f"{len(processors.PROCESSORS)} processors, {len(wrong)} disagreements")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
