// What the Linux host needs to know of 64-bit POWER (ppc64el): the system-call instruction and how
// it answers a failure, where a signal context keeps the interrupted program counter, and which
// signal action it makes. The kernel's layouts of an action and of what fstat answers are in
// kernel_sigaction.h and kernel_stat.h: the processor's own, or those of generic/.
#pragma once

#include "kernel_sigaction.h"
#include "kernel_stat.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>

namespace os::arch {

/// The kernel answers a failure with the error number in r3 and CR0's summary-overflow bit
/// set: made here the program's negative error number.
inline long system_call(long number, long a, long b = 0, long c = 0, long d = 0) {
    register long r0 asm("r0") = number;
    register long r3 asm("r3") = a;
    register long r4 asm("r4") = b;
    register long r5 asm("r5") = c;
    register long r6 asm("r6") = d;
    asm volatile("sc\n\t"
                 "bns+ 1f\n\t"
                 "neg %1, %1\n"
                 "1:"
                 : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5), "+r"(r6)
                 :
                 : "r7", "r8", "r9", "r10", "r11", "r12", "cr0", "ctr", "xer", "memory");
    return r3;
}

/// The program counter that a signal interrupted, in the handler's context: the saved
/// registers' NIP, 32.
inline unsigned long& interrupted_pc(void* context) {
    return static_cast<ucontext_t*>(context)->uc_mcontext.gp_regs[32];
}

/// An action with no signal masked; the kernel's own trampoline returns from the handler.
inline KernelSigaction signal_action(unsigned long handler, unsigned long flags) {
    return signal_action_restored_by_kernel(handler, flags);
}

} // namespace os::arch
