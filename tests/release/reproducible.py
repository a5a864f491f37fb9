#!/usr/bin/env python3
"""Builds the release twice more, from copies of the sources in two directories of different
names and depths, and checks that the two give byte-identical artefacts.

    python3 tests/release/reproducible.py SOURCE_DIR"""

import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = {".git", "dist", "__pycache__"}


def source_files(source):
    try:
        listed = subprocess.run(
            ["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        return [name for name in listed.decode().split("\0")
                if name and os.path.isfile(os.path.join(source, name))]
    except (OSError, subprocess.CalledProcessError):
        found = []
        for root, dirs, names in os.walk(source):
            dirs[:] = [d for d in dirs if d not in SKIPPED and not d.startswith("build")]
            found += [os.path.relpath(os.path.join(root, n), source) for n in names]
        return found


def build(source, copy):
    for name in source_files(source):
        os.makedirs(os.path.dirname(os.path.join(copy, name)), exist_ok=True)
        shutil.copy2(os.path.join(source, name), os.path.join(copy, name))
    # The copy has no git history: it is told the version that the source's gives it.
    with open(os.path.join(copy, "tree-version"), "w") as f:
        f.write(subprocess.run(["sh", os.path.join(source, "tools", "tree-version")], check=True,
                               stdout=subprocess.PIPE, text=True).stdout)
    for step in (["cmake", "--preset", "release"], ["cmake", "--build", "--preset", "release"]):
        done = subprocess.run(step, cwd=copy, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            sys.stdout.write(done.stdout.decode(errors="replace"))
            raise SystemExit(f"{' '.join(step)} failed in {copy}")
    return os.path.join(copy, "dist")


def main():
    source = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="square-repro-") as work:
        first = build(source, os.path.join(work, "a"))
        second = build(source, os.path.join(work, "second", "a-longer-name"))
        names = sorted(os.listdir(first))
        if names != sorted(os.listdir(second)):
            raise SystemExit(f"different artefacts: {names} / {sorted(os.listdir(second))}")
        differing = [n for n in names if not filecmp.cmp(os.path.join(first, n),
                                                         os.path.join(second, n), shallow=False)]
        for name in names:
            print(f"{'DIFFERS' if name in differing else 'same   '}  {name}")
        if differing:
            raise SystemExit(f"not reproducible: {', '.join(differing)}")
        print(f"{len(names)} artefacts, byte-identical from two directories")


if __name__ == "__main__":
    main()
