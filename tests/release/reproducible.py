#!/usr/bin/env python3
"""Builds the release twice more, from copies of the sources in two directories of different
names and depths, and checks that the two give byte-identical artefacts.

    python3 tests/release/reproducible.py SOURCE_DIR"""

import filecmp
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from source_tree import copy_tree  # noqa: E402 (the shared test modules are found above)


def build(source, copy):
    copy_tree(source, copy)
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
