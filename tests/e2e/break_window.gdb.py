"""Run inside gdb: stops the program at the break-aware entry of one request, steps it to a
given instruction of the window before its system call, and lands SIGINT there.

Environment: PROGRAM, WORKDIR, SYSCALL (the request's number), STEPS (instructions to step
from the window's begin label), RESULT (a file for the outcome: "exit N" or "beyond", and
"made" when the request's system call was entered after the break)."""

import os

import gdb

program, workdir, result = os.environ["PROGRAM"], os.environ["WORKDIR"], os.environ["RESULT"]
number, steps = int(os.environ["SYSCALL"]), int(os.environ["STEPS"])
outcome = []


def on_exit(event):
    outcome.append(f"exit {event.exit_code if hasattr(event, 'exit_code') else 'signal'}")


gdb.events.exited.connect(on_exit)
for command in ("set pagination off", "set confirm off", "set startup-with-shell on",
                f"file {program}", f"cd {workdir}", "handle SIGINT nostop noprint pass",
                f"break *&square_waitable_begin if $rax == {number}",
                "run </dev/null >stdout.txt 2>&1"):
    gdb.execute(command, to_string=True)
if outcome:
    # The run ended without making the request through the window.
    with open(result, "w") as f:
        f.write("request not made break-aware: " + " ".join(outcome))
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
    gdb.execute("kill", to_string=True)
else:
    gdb.execute(f"catch syscall {number}", to_string=True)
    gdb.execute("signal SIGINT", to_string=True)
    if not outcome:
        # Stopped at the catchpoint: the call was entered after the break.
        outcome.append("made")
        gdb.execute("delete", to_string=True)
        gdb.execute("continue", to_string=True)
with open(result, "w") as f:
    f.write(" ".join(outcome))
