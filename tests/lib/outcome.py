"""What a run gives for the content of "input.txt", undisturbed or with one fault: its exit
status, the step whose report it prints, and what "output.txt" holds afterwards.

Undisturbed runs are the rows of tests/cases/square.cases; faulted runs on the fault matrices'
inputs are the rows of tests/cases/outcomes.cases, which names the steps of a run and the
faults. A suite maps its own trace or injector onto those steps and its host's errors onto
the program's codes (tests/cases/errors.cases); it works out nothing else.
"""

from collections import namedtuple

import cases

PREVIOUS = b"previous"  # what the matrices leave in "output.txt" before a run

# site None: no report; cut: how many characters of the report were written, None for all.
Outcome = namedtuple("Outcome", "status site output cut", defaults=(None,))


def _digits_by_input():
    """{input: what "output.txt" receives, or None for no valid number}, from the shared
    table of cases: the tests know the token rules by these rows alone."""
    found = {}
    for case in cases.load()[1]:
        if isinstance(case.input, bytes) and case.status in (0, 106):
            found.setdefault(case.input, case.output_after if case.status == 0 else None)
    return found


DIGITS = _digits_by_input()


def digits_of(data):
    """What "output.txt" receives from a run on `data`, or None when the token is invalid: the
    row of tests/cases/square.cases whose input is `data`."""
    if data not in DIGITS:
        raise KeyError(f"tests/cases/square.cases has no case with the input {data[:40]!r} "
                       f"({len(data)} bytes): add one")
    return DIGITS[data]


def normal(data):
    """The outcome of an undisturbed run on `data`."""
    digits = digits_of(data)
    return Outcome(106, "read", b"") if digits is None else Outcome(0, None, digits)


def last_step(data):
    """The step whose check ends an undisturbed run: requests after it are the termination's,
    whose results are not looked at."""
    return "read" if digits_of(data) is None else "close_output"


MATRIX = cases.matrix_cases()
# The inputs of every fault matrix, as the shared table of cases names them.
MATRIX_INPUTS = [data for _, data in MATRIX]


def _faulted():
    """{(input, step, fault): (status, report, output)}, the rows of outcomes.cases with each
    input's name replaced by its bytes."""
    inputs = dict(MATRIX)
    return {(inputs[name], step, fault): (status, report, output)
            for name, step, fault, status, report, output in cases.table_rows("outcomes.cases")}


FAULTED = _faulted()


def faulted(data, step, fault, code=None, previous=PREVIOUS, nth_read=1, written=None):
    """The outcome when a request of `step` of a run on `data` (for a read, the `nth_read`th)
    meets `fault`, as tests/cases/outcomes.cases names steps and faults. `code`: the
    program's code for the error injected; `previous`: what "output.txt" held before the run
    (None: there was none); `written`: for a report cut short, how many characters were."""
    key = (data, f"read.{nth_read}" if step == "read" else step, fault)
    if key not in FAULTED:
        raise KeyError(f"tests/cases/outcomes.cases has no row {key[1]} {fault} for the input "
                       f"{data[:40]!r}: add one")
    status, report, output = FAULTED[key]
    status = code if status == "code" else int(status)
    cut = None
    if report.startswith("cut:"):
        report, cut = report[len("cut:"):], written
    return Outcome(status, None if report == "-" else report,
                   previous if output == "previous" else cases.bytes_field(output), cut)


def failed(data, step, code, nth_read=1, previous=PREVIOUS):
    """The outcome when a request of `step` fails with `code`."""
    return faulted(data, step, "fails", code, previous, nth_read)


def short_write(data, device=False):
    """The outcome when the write of the digits takes one byte fewer than asked."""
    return faulted(data, "write" if device else "spill", "short")


def data_ends_at_read(data, nth_read):
    """The outcome when the `nth_read`th read meets the end of the data."""
    return faulted(data, "read", "ends", nth_read=nth_read)


def broken(data, step, made, previous=PREVIOUS):
    """The outcome of a keyboard break at a request of `step`, `made` or given up."""
    return faulted(data, step, "made" if made else "given_up", previous=previous)


# What a break does to each request on each target (tests/cases/breaks.cases), as the tests
# expect it: {(request, target): (while running, once ending)}.
def _breaks():
    return {(request, target): (running, ending)
            for request, target, running, ending in cases.table_rows("breaks.cases")}


BREAKS = _breaks()


def made_in_full(request, target):
    """Whether a break while the run goes on leaves `request` on `target` made: it is made,
    then the break is taken."""
    return BREAKS[(request, target)][0] == "made"


def given_up_once_ending(request, target):
    """Whether a break once the run is ending gives `request` on `target` up."""
    return BREAKS[(request, target)][1] == "given_up"


def report(outcome, sites):
    """The bytes the run prints: its report line, all of it or as much as was written, or
    nothing."""
    if outcome.site is None:
        return b""
    return cases.report_line(outcome.status, sites[outcome.site])[:outcome.cut]
