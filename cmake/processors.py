"""The table of Linux processors (cmake/processors.txt), as the release, the suites and the
benchmarks read it: one Processor for each row, in the table's order."""

import os
from collections import namedtuple

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "processors.txt")

Processor = namedtuple("Processor", "debian preset processor stubs triple qemu cpu tested elf "
                                    "elf_class order read openat reg archive rpm kernel release system "
                                    "package machine vcpu console disk pcword nrword trap")


def load(path=TABLE):
    rows = []
    with open(path) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                rows.append(Processor(*line.split()))
    return rows


PROCESSORS = load()


def by(column, value):
    """The first row whose `column` is `value`, or None."""
    return next((p for p in PROCESSORS if getattr(p, column) == value), None)
