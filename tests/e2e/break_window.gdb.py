"""Run inside gdb: stops the program at the break-aware entry of one request, steps it to a
given instruction of the window before its system call, and lands SIGINT there.

Environment: PROGRAM, WORKDIR, SYSCALL (the request's number), NUMBER_REGISTER (where the
number is at the window's begin label: rax, x8, a7), STEPS (instructions to step from that
label), REMOTE (host:port of qemu's gdb stub running the program, or empty to start it
natively), RESULT (a file for the outcome: "exit N" or "beyond", and "made" when the request's
system call was made after the break: the instruction after it was reached)."""

import os

import gdb

program, workdir, result = os.environ["PROGRAM"], os.environ["WORKDIR"], os.environ["RESULT"]
number, steps = int(os.environ["SYSCALL"]), int(os.environ["STEPS"])
register, remote = os.environ.get("NUMBER_REGISTER", "rax"), os.environ.get("REMOTE", "")
outcome = []


def on_exit(event):
    outcome.append(f"exit {event.exit_code if hasattr(event, 'exit_code') else 'signal'}")


def write_result(text):
    with open(result, "w") as f:
        f.write(text)


gdb.events.exited.connect(on_exit)
for command in ("set pagination off", "set confirm off", f"file {program}",
                "handle SIGINT nostop noprint pass",
                f"break *&square_waitable_begin if ${register} == {number}"):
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

call = int(gdb.parse_and_eval("(long)&square_waitable_call"))
for _ in range(steps):
    if int(gdb.parse_and_eval("(long)$pc")) == call:
        # The next instruction is the system call itself: past the window.
        outcome.append("beyond")
        break
    gdb.execute("stepi", to_string=True)
if outcome:
    write_result(" ".join(outcome))
    gdb.execute("kill", to_string=True)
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
