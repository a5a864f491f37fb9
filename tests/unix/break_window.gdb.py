"""Run inside gdb: stops the program at the break-aware entry of one request, steps it to a
given instruction of the window before its system call, and lands SIGINT there.

Environment: PROGRAM, WORKDIR, WINDOW ("stubs": the window of the program's own system calls,
from square_waitable_begin to square_waitable_call; "wait": that of the C library build, from
the entry of WAIT_ENTRY, square_wait_until_ready unless named, to its call of one of
WAIT_CALLS, ppoll or pselect unless named, calls stepped over; or, with WAIT_CALLS "syscall",
to the system call instruction itself, stepping into the calls; ENTRY_CONDITION, if set, a gdb
condition on the entry's breakpoint),
SYSCALL (the request's number), NUMBER_REGISTER (where the number is at the window's begin
label: rax, x8, a7), STEPS (instructions to step from the window's start; on a processor whose
stubs jump from square_waitable_call into the kernel's own entry, square_kernel_entry, the
window goes on to the entry's sysenter, syscall or int), RESTART (if set, the break lands
instead where the kernel makes an interrupted call again, square_entry_restart, as the kernel
leaves a call that a stop and a continue interrupted: the flow moved there from the begin
label, where the registers and the stack are the same), REMOTE (host:port of
qemu's gdb stub running the program, or empty to start it natively), RESULT (a file for the
outcome: "exit N" or "beyond", and "made" when the request's system call was made after the
break: the instruction after it was reached)."""

import os

import gdb

program, workdir, result = os.environ["PROGRAM"], os.environ["WORKDIR"], os.environ["RESULT"]
number, steps = os.environ.get("SYSCALL", ""), int(os.environ["STEPS"])
register, remote = os.environ.get("NUMBER_REGISTER", "rax"), os.environ.get("REMOTE", "")
stubs = os.environ.get("WINDOW", "stubs") == "stubs"
# The C library build's window: from the entry of a function that waits to the call that waits.
wait_entry = os.environ.get("WAIT_ENTRY", "square_wait_until_ready")
wait_calls = os.environ.get("WAIT_CALLS", "ppoll pselect").split()
into_the_call = wait_calls == ["syscall"]
condition = os.environ.get("ENTRY_CONDITION", "")
start = (f"*&square_waitable_begin if ${register} == {number}" if stubs else
         wait_entry + (f" if {condition}" if condition else ""))
outcome = []


def on_exit(event):
    outcome.append(f"exit {event.exit_code if hasattr(event, 'exit_code') else 'signal'}")


def write_result(text):
    with open(result, "w") as f:
        f.write(text)


gdb.events.exited.connect(on_exit)
for command in ("set pagination off", "set confirm off", f"file {program}",
                "handle SIGINT nostop noprint pass",
                f"break {start}"):
    gdb.execute(command, to_string=True)
if remote:
    gdb.execute(f"target remote {remote}", to_string=True)
    gdb.execute("continue", to_string=True)
else:
    gdb.execute("set startup-with-shell on", to_string=True)
    gdb.execute(f"cd {workdir}", to_string=True)
    gdb.execute("run </dev/null >stdout.txt 2>&1", to_string=True)
if outcome:
    # The run ended without making the request through the window.
    write_result("request not made break-aware: " + " ".join(outcome))
    gdb.execute("quit")
gdb.execute("delete", to_string=True)



def address_of(symbol):
    """The address of a symbol of the program, or None where it has none."""
    try:
        return int(gdb.parse_and_eval(f"(long)&{symbol}"))
    except gdb.error:
        return None


def next_instruction():
    """The instruction at the program counter, as gdb disassembles it, past its address."""
    return gdb.execute("x/i $pc", to_string=True).split(":", 1)[-1]


def mnemonic(instruction):
    words = instruction.split()
    return words[0] if words else ""


def at_window_end():
    """True when the next instruction is the request's system call, or the wait itself."""
    if stubs:
        pc = int(gdb.parse_and_eval("(long)$pc"))
        # The stubs' own instructions end at the call, unless it jumps into the kernel's entry.
        if begin <= pc <= call:
            return entry is None and pc == call
        return mnemonic(next_instruction()) in ("sysenter", "syscall", "int")
    instruction = next_instruction()
    if into_the_call:
        return mnemonic(instruction) == "syscall"
    if "call" not in instruction:
        return False
    target = instruction.split("call", 1)[1]
    return any(name in target for name in wait_calls)


call = address_of("square_waitable_call") if stubs else None
begin = address_of("square_waitable_begin") if stubs else None
# The kernel's own entry, into which the window goes on, where the stubs jump to one.
entry = address_of("square_kernel_entry") if stubs else None
if stubs and os.environ.get("RESTART"):
    restart = int(gdb.parse_and_eval("*(long*)&square_entry_restart"))
    gdb.execute(f"set $pc = {restart}", to_string=True)
    steps = 0
for _ in range(steps):
    if at_window_end():
        outcome.append("beyond")
        break
    gdb.execute("stepi" if stubs or into_the_call else "nexti", to_string=True)
if outcome:
    write_result(" ".join(outcome))
    gdb.execute("kill", to_string=True)
elif not stubs:
    # The wait is made, with the break already pending: it must end at once.
    gdb.execute("signal SIGINT", to_string=True)
    write_result(" ".join(outcome))
else:
    # The instruction after the system call's: reached only if the call was made.
    length = gdb.selected_inferior().architecture().disassemble(call)[0]["length"]
    gdb.execute(f"break *{call + length}", to_string=True)
    gdb.execute("signal SIGINT", to_string=True)
    if not outcome:
        outcome.append("made")
        gdb.execute("delete", to_string=True)
        gdb.execute("continue", to_string=True)
    write_result(" ".join(outcome))
