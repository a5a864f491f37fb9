// The break-aware system call of the Linux host, square_waitable_syscall, which each
// processor's syscall.S writes in its own instructions:
//
//     long square_waitable_syscall(long number, long a, long b, long c, long d)
//
// It makes system call `number` with up to four arguments, as the plain call of linux_arch.h
// does, except that a keyboard break that comes before the call has begun gives it up: from
// square_waitable_begin to square_waitable_call (the system call instruction itself), it
// looks at square_break_pending, and the SIGINT handler moves a flow it interrupts anywhere in
// between to square_waitable_abandon. Both answer SQUARE_GIVEN_UP, which no kernel answers: a
// failure is -1 to -4095, and no request of the program answers any other negative number.
// The kernel leaves a call that a signal interrupts while it waits with -EINTR, past the
// instruction. A processor whose kernel flags a failure apart (MIPS's a3, POWER's CR0.SO)
// turns it into the negative error number here too.
#pragma once

#define SQUARE_GIVEN_UP (-4096)

#ifndef __ASSEMBLER__
extern "C" {
long square_waitable_syscall(long number, long a, long b, long c, long d);
extern const char square_waitable_begin[], square_waitable_call[], square_waitable_abandon[];
}
#endif
