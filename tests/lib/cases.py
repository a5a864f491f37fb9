"""Reads the shared table of user-visible cases (tests/cases/square.cases), and the rows of
the other tables beside it."""

import ast
import os
from dataclasses import dataclass

CASES_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases")
CASES_FILE = os.path.join(CASES_DIR, "square.cases")


def table_rows(name):
    """The rows of tests/cases/NAME, a table of whitespace-separated columns: each line's
    fields, comment lines (#) and blank ones left out."""
    with open(os.path.join(CASES_DIR, name)) as f:
        return [line.split() for line in f if line.split() and not line.startswith("#")]


@dataclass
class Case:
    name: str
    input: object          # bytes, None (no file) or "dir"
    output_before: object  # bytes, None or "dir"
    output_after: object   # bytes, None or "dir"
    report: bytes          # the exact bytes on standard output
    status: int


def report_line(code, offset):
    """The run-time error report for `code` at the check site with `offset`."""
    return b"Runtime error %03d at 0000:%04X.\r\n" % (code & 0xFF, offset)


def report(code, site):
    """The report for `code` at the named check site of the table."""
    return report_line(code, load()[0][site])


def bytes_field(field):
    """A bytes literal of a table, b"...", as bytes."""
    if not field.startswith('b"'):
        raise ValueError("not a bytes literal: " + field)
    return ast.literal_eval(field)


def _file_state(field):
    if field == "none":
        return None
    if field == "dir":
        return "dir"
    return bytes_field(field)


def load(path=CASES_FILE):
    """Answers (sites, cases): site name -> offset, and the cases in file order."""
    sites, cases = {}, []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            kind, rest = line.split(None, 1)
            if kind == "site":
                name, offset = rest.split()
                sites[name] = int(offset, 16)
            elif kind in ("case", "cases"):
                name, inp, before, after, site, status = [p.strip() for p in rest.split("|")]
                status = int(status)
                report = b"" if site == "-" else report_line(status, sites[site])
                if kind == "case":
                    cases.append(Case(name, _file_state(inp), _file_state(before),
                                      _file_state(after), report, status))
                    continue
                # One case for each n of the range, named NAME_n, with n blanks before INPUT.
                name, numbers = name.split()
                first, last = (int(n) for n in numbers.split(".."))
                for n in range(first, last + 1):
                    cases.append(Case(f"{name}_{n}", b" " * n + _file_state(inp),
                                      _file_state(before), _file_state(after), report, status))
            elif kind != "matrix":
                raise ValueError(f"{path}:{number}: unknown line kind {kind}")
    return sites, cases


def matrix_cases(path=CASES_FILE):
    """[(name, input)] of the cases that the "matrix" line names, in its order."""
    by_name = {case.name: case for case in load(path)[1]}
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("matrix "):
                return [(name, by_name[name].input) for name in line.split()[1:]]
    raise ValueError(f"{path} has no matrix line")


def matrix_inputs(path=CASES_FILE):
    """The inputs of the cases that the "matrix" line names, in its order."""
    return [data for _, data in matrix_cases(path)]


def prepare(workdir, case):
    """Lays out "input.txt" and "output.txt" as the case has them before the run."""
    for name, state in (("input.txt", case.input), ("output.txt", case.output_before)):
        path = os.path.join(workdir, name)
        if state == "dir":
            os.mkdir(path)
        elif state is not None:
            with open(path, "wb") as f:
                f.write(state)


def output_state(workdir):
    path = os.path.join(workdir, "output.txt")
    if os.path.isdir(path):
        return "dir"
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None
