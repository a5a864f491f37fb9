"""A copy of the project's tree to build in, as the tests that build it again make one: its
files (as git lists them, committed or not, less what git ignores; or, where git is not there,
every file but the builds'), and the version the tree's history gives it, which the copy,
having no history, is told in its tree-version (tools/tree-version)."""

import os
import shutil
import subprocess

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


def copy_tree(source, copy):
    """Copies the tree at `source` to `copy`, with its version."""
    for name in source_files(source):
        os.makedirs(os.path.dirname(os.path.join(copy, name)), exist_ok=True)
        shutil.copy2(os.path.join(source, name), os.path.join(copy, name))
    version = subprocess.run(["sh", os.path.join(source, "tools", "tree-version")], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
    with open(os.path.join(copy, "tree-version"), "w") as f:
        f.write(version)
