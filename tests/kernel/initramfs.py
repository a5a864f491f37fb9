"""Writes an initramfs: a cpio archive in the kernel's "newc" format, uncompressed, so that every
kernel reads it whatever decompressors it was built with."""

import os
import stat


def _entry(out, number, name, mode, data=b""):
    header = b"070701" + b"".join(b"%08X" % field for field in (
        number, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name) + 1, 0))
    out.append(header + name.encode() + b"\0")
    out.append(b"\0" * (-(110 + len(name) + 1) % 4))
    out.append(data)
    out.append(b"\0" * (-len(data) % 4))


def write(path, files, directories=()):
    """Writes the archive: `directories` (names), then `files`, a mapping of the name in the
    guest to (bytes, mode); the folders of the files are made too."""
    out = []
    number = 1
    folders = list(directories)
    for name in files:
        parts = name.split("/")[:-1]
        for end in range(1, len(parts) + 1):
            folder = "/".join(parts[:end])
            if folder not in folders:
                folders.append(folder)
    for name in folders:
        _entry(out, number, name, stat.S_IFDIR | 0o755)
        number += 1
    for name, (data, mode) in files.items():
        _entry(out, number, name, stat.S_IFREG | mode, data)
        number += 1
    _entry(out, 0, "TRAILER!!!", 0)
    with open(path, "wb") as f:
        f.write(b"".join(out))


def program(path):
    """A host file as an executable of the archive."""
    with open(path, "rb") as f:
        return f.read(), 0o755
