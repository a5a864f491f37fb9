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

import os
from collections import namedtuple

import cases

BUFFER = 128          # the channel's buffer: one read request brings at most this much
PREVIOUS = b"previous"  # what the matrices leave in "output.txt" before a run
STEPS = ["open_input", "open_output", "read", "write", "close_input", "spill", "close_output"]
# The step whose check reports a failure of each step.
SITE_OF = {"spill": "close_output"}

Outcome = namedtuple("Outcome", "status site output")  # site None: no report


def token_of(data):
    """The token the program collects from `data`: blanks and line ends skipped, then at most
    32 bytes above 0x20; a Ctrl-Z (1Ah) before it ends the data."""
    i = 0
    while i < len(data) and data[i] <= 0x20 and data[i] != 0x1A:
        i += 1
    j = i
    while j < len(data) and data[j] > 0x20 and j - i < 32:
        j += 1
    return data[i:j]


def value_of(token):
    """The number a whole token stands for, or None when it is no valid integer: an optional
    sign, then decimal digits within 32 bits signed, or "$" and hexadecimal digits within 32
    bits."""
    i = 1 if token[:1] in (b"+", b"-") else 0
    negative = token[:1] == b"-"
    hexadecimal = token[i:i + 1] == b"$"
    digits = token[i + 1:] if hexadecimal else token[i:]
    allowed = b"0123456789abcdefABCDEF" if hexadecimal else b"0123456789"
    if not digits or any(c not in allowed for c in digits):
        return None
    magnitude = int(digits, 16 if hexadecimal else 10)
    if hexadecimal:
        if magnitude >= 2 ** 32:
            return None
        bits = (-magnitude if negative else magnitude) % 2 ** 32
        return bits - 2 ** 32 if bits >= 2 ** 31 else bits
    value = -magnitude if negative else magnitude
    return value if -2 ** 31 <= value < 2 ** 31 else None


def _signed16(value):
    return (value + 2 ** 15) % 2 ** 16 - 2 ** 15


def digits_of(data):
    """What "output.txt" receives from a run on `data`, or None when the token is invalid."""
    token = token_of(data)
    value = value_of(token) if token else 0
    if value is None:
        return None
    number = _signed16(value)
    return str(_signed16(number * number)).encode()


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
BREAKS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases",
                           "breaks.cases")


def _breaks():
    table = {}
    with open(BREAKS_FILE) as f:
        for line in f:
            fields = line.split()
            if fields and not line.startswith("#"):
                request, target, running, ending = fields
                table[(request, target)] = (running, ending)
    return table


BREAKS = _breaks()


def made_in_full(request, target):
    """Whether a break while the run goes on leaves `request` on `target` made: it is made,
    then the break is taken."""
    return BREAKS[(request, target)][0] == "made"


def may_wait(request, target):
    """Whether a break once the run is ending gives `request` on `target` up."""
    return BREAKS[(request, target)][1] == "given_up"


def report(outcome, sites):
    """The bytes the run prints: its report line, or nothing."""
    if outcome.site is None:
        return b""
    return cases.report_line(outcome.status, sites[outcome.site])


# The inputs of every fault matrix: a plain number, a bad token, a signed number, a "$"
# hexadecimal number, a number after blanks that cross the first read, and none.
MATRIX_INPUTS = [b"12", b"abc", b"-5", b"$FF", b" " * 200 + b"-12", b""]
