"""Run inside gdb: stops the program as a plain request enters the kernel's own entry (i386's
__kernel_vsyscall, which start-up took), steps it to a given instruction of the entry, and
lands SIGINT there.

Environment: PROGRAM, WORKDIR, SYSCALL (the request's number, in eax as the entry is called),
NTH (which such request of the run, from 1), STEPS (instructions to step from the entry's
first), RESULT (a file for the outcome: "exit N"; "stopped by SIGNAL" when the program was
killed by a signal of its own; "beyond" when the entry has returned within STEPS; "no entry"
when start-up took none)."""

import os

import gdb

program, workdir, result = os.environ["PROGRAM"], os.environ["WORKDIR"], os.environ["RESULT"]
number, nth, steps = os.environ["SYSCALL"], int(os.environ["NTH"]), int(os.environ["STEPS"])
outcome = []


def on_exit(event):
    outcome.append(f"exit {event.exit_code}")


def on_stop(event):
    if isinstance(event, gdb.SignalEvent) and event.stop_signal != "SIGINT":
        outcome.append(f"stopped by {event.stop_signal}")


def finish(text):
    with open(result, "w") as f:
        f.write(text)
    gdb.execute("kill", to_string=True)
    gdb.execute("quit")


def word(symbol):
    return int(gdb.parse_and_eval(f"*(unsigned long*)&{symbol}"))


gdb.events.exited.connect(on_exit)
gdb.events.stop.connect(on_stop)
for command in ("set pagination off", "set confirm off", f"file {program}",
                "handle SIGINT nostop noprint pass", "break square_linux_entry",
                "set startup-with-shell on", f"cd {workdir}",
                "run </dev/null >stdout.txt 2>&1", "delete"):
    gdb.execute(command, to_string=True)
entry = word("square_plain_entry")
if entry == int(gdb.parse_and_eval("(unsigned long)&square_int80_call")):
    finish("no entry")
gdb.execute(f"break *{entry} if $eax == {number}", to_string=True)
if nth > 1:
    gdb.execute(f"ignore $bpnum {nth - 1}", to_string=True)
gdb.execute("continue", to_string=True)
gdb.execute("delete", to_string=True)
for _ in range(steps):
    instruction = gdb.execute("x/i $pc", to_string=True).split(":", 1)[-1].split()
    if instruction and instruction[0].startswith("ret"):
        finish("beyond")
    gdb.execute("stepi", to_string=True)
    if outcome:
        finish("beyond")  # the exit was made
gdb.execute("signal SIGINT", to_string=True)
finish(" ".join(outcome) or "still running")
