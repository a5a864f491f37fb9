#!/usr/bin/env python3
"""Checks that what cannot read the table of Linux processors (cmake/processors.txt) agrees
with it: each row's stubs folder and toolchain file, its presets in CMakePresets.json, the
README's list of processors for users and the internals' of presets and stubs folders; and that no toolchain file or preset of a
Linux processor is missing from the table. Prints each disagreement; exits 1 if there is any.

    python3 tests/repo_checks/check_processor_table.py SOURCE_DIR"""

import glob
import json
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
sys.path.insert(0, os.path.join(ROOT, "cmake"))
import processors  # noqa: E402


def main():
    wrong = []
    with open(os.path.join(ROOT, "CMakePresets.json")) as f:
        presets = json.load(f)
    configure = {p["name"]: p for p in presets["configurePresets"]}
    kinds = ("buildPresets", "testPresets", "workflowPresets")
    named = {kind: {p["name"] for p in presets.get(kind, [])} for kind in kinds}
    with open(os.path.join(ROOT, "README.md")) as f:
        readme = f.read()
    with open(os.path.join(ROOT, "doc", "internals.md")) as f:
        internals = f.read()

    for p in processors.PROCESSORS:
        for stub in ("syscall.S", "start.S", "linux_arch.h"):
            if not os.path.exists(os.path.join(ROOT, "runtime", "host", "linux", p.stubs, stub)):
                wrong.append(f"{p.debian}: runtime/host/linux/{p.stubs}/{stub} is missing")
        if p.preset not in configure:
            wrong.append(f"{p.debian}: CMakePresets.json has no configure preset {p.preset}")
        for kind in kinds:
            if p.preset not in named[kind]:
                wrong.append(f"{p.debian}: CMakePresets.json has no {kind[:-1]} {p.preset}")
        if p.preset != "default":
            toolchain = f"cmake/{p.preset}-linux.cmake"
            path = os.path.join(ROOT, toolchain)
            if not os.path.exists(path):
                wrong.append(f"{p.debian}: {toolchain} is missing")
            else:
                with open(path) as f:
                    if f"set(SQUARE_LINUX_PACKAGE {p.debian})" not in f.read():
                        wrong.append(f"{p.debian}: {toolchain} does not name its row")
            if configure.get(p.preset, {}).get("toolchainFile") != "${sourceDir}/" + toolchain:
                wrong.append(f"{p.debian}: preset {p.preset} does not use {toolchain}")
            if f"`{p.preset}`" not in internals:
                wrong.append(f"{p.debian}: doc/internals.md does not name the preset {p.preset}")
        if not re.search(rf"\b{re.escape(p.debian)}\b", readme):
            wrong.append(f"{p.debian}: README.md does not name it")
        if f"`{p.stubs}/`" not in internals:
            wrong.append(
                f"{p.debian}: doc/internals.md does not name runtime/host/linux/{p.stubs}/")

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
