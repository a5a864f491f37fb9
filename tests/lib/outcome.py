"""What a run gives for the content of "input.txt", undisturbed or with one fault: its exit
status, the step whose report it prints, and what "output.txt" holds afterwards.

The one model of the program's outcomes for every host's suite. A suite maps its own trace or
injector onto the steps below and its host's errors onto the program's codes; it works out
nothing else. The steps of a run, in order:

    open_input    the open of "input.txt"
    open_output   the create of "output.txt"
    read          a read of "input.txt" (the nth, counted from 1)
    write         the passing on of the digits to a character device at the end of the write
                  statement
    close_input   the close of "input.txt"
    spill         the write of the digits to "output.txt" as it is closed
    close_output  the close of "output.txt"
"""

from collections import namedtuple

import cases

BUFFER = 128          # the channel's buffer: one read request brings at most this much
PREVIOUS = b"previous"  # what the matrices leave in "output.txt" before a run
STEPS = ["open_input", "open_output", "read", "write", "close_input", "spill", "close_output"]
# The step whose check reports a failure of each step.
SITE_OF = {"spill": "close_output"}

Outcome = namedtuple("Outcome", "status site output")  # site None: no report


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


def made_while_ending(data, step):
    return STEPS.index(step) > STEPS.index(last_step(data))


def failed(data, step, code, nth_read=1, previous=PREVIOUS):
    """The outcome when a request of `step` (for a read, the `nth_read`th) fails with `code`.
    `previous` is what "output.txt" held before the run (None: there was none)."""
    if made_while_ending(data, step):
        return normal(data)
    if step in ("open_input", "open_output"):
        return Outcome(code, step, previous)
    if step == "read":
        # What earlier reads brought is still converted; a bad token then says 106.
        if digits_of(data[:BUFFER * (nth_read - 1)]) is None:
            return Outcome(106, "read", b"")
        return Outcome(code, "read", b"")
    if step in ("write", "spill"):
        return Outcome(code, SITE_OF.get(step, step), b"")  # the failed write wrote nothing
    return Outcome(code, step, normal(data).output)


def short_write(data, device=False):
    """The outcome when the write of the digits takes one byte fewer: disk full on a file; a
    character device is given the rest, as a blocking write would give it, unless it took
    none of them (one digit), which is disk full too."""
    digits = normal(data).output
    if device:
        return normal(data) if len(digits) > 1 else Outcome(101, "write", b"")
    return Outcome(101, "close_output", digits[:-1])


def data_ends_at_read(data, nth_read):
    """The outcome when the `nth_read`th read meets the end of the data (a pipe whose writer
    left): what earlier reads brought is all there is."""
    return normal(data[:BUFFER * (nth_read - 1)])


def broken(data, step, made, previous=PREVIOUS):
    """The outcome of a keyboard break at a request of `step`, `made` or given up as the break
    table says: 255 and no report while the run goes on, pending output written; nothing
    changes once it is ending."""
    if made_while_ending(data, step):
        return normal(data)
    if step == "open_input" or (step == "open_output" and not made):
        output = previous
    elif step in ("open_output", "read"):
        output = b""
    elif step in ("write", "spill") and not made:
        output = b""
    else:
        output = normal(data).output  # pending, written by the termination or the spill
    return Outcome(255, None, output)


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
    """The bytes the run prints: its report line, or nothing."""
    if outcome.site is None:
        return b""
    return cases.report_line(outcome.status, sites[outcome.site])


# The inputs of every fault matrix, as the shared table of cases names them.
MATRIX_INPUTS = cases.matrix_inputs()
