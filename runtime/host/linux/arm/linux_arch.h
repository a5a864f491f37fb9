// What the Linux host needs to know of 32-bit ARM (EABI, armel and armhf alike): the system-call
// instruction, where a signal context keeps the interrupted program counter, and which signal
// action it makes. The kernel's layouts of an action and of what fstat answers are in
// kernel_sigaction.h and kernel_stat.h: the processor's own, or those of generic/.
#pragma once

#include "kernel_sigaction.h"
#include "kernel_stat.h"

#include <signal.h>
#include <sys/ucontext.h>

namespace os::arch {

inline long system_call(long number, long a, long b = 0, long c = 0, long d = 0) {
    register long r7 asm("r7") = number;
    register long r0 asm("r0") = a;
    register long r1 asm("r1") = b;
    register long r2 asm("r2") = c;
    register long r3 asm("r3") = d;
    asm volatile("svc #0" : "+r"(r0) : "r"(r7), "r"(r1), "r"(r2), "r"(r3) : "memory");
    return r0;
}

/// The program counter that a signal interrupted, in the handler's context.
inline unsigned long& interrupted_pc(void* context) {
    return static_cast<ucontext_t*>(context)->uc_mcontext.arm_pc;
}

/// An action with no signal masked; the handler returns through square_restore_signal_frame.
inline KernelSigaction signal_action(unsigned long handler, unsigned long flags) {
    return signal_action_restored_by_stub(handler, flags);
}

static_assert(sizeof(KernelStat) == 104); // ARM aligns 64-bit fields to 8 bytes

} // namespace os::arch
