// What the Linux host needs to know of aarch64: the system-call instruction, where a signal context
// keeps the interrupted program counter, and which signal action it makes. The kernel's layouts of
// an action and of what fstat answers are in kernel_sigaction.h and kernel_stat.h: the processor's
// own, or those of generic/.
#pragma once

#include "kernel_sigaction.h"
#include "kernel_stat.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>

namespace os::arch {

inline long system_call(long number, long a, long b = 0, long c = 0, long d = 0) {
    register long x8 asm("x8") = number;
    register long x0 asm("x0") = a;
    register long x1 asm("x1") = b;
    register long x2 asm("x2") = c;
    register long x3 asm("x3") = d;
    asm volatile("svc #0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
    return x0;
}

/// The program counter that a signal interrupted, in the handler's context.
inline unsigned long long& interrupted_pc(void* context) {
    return static_cast<ucontext_t*>(context)->uc_mcontext.pc;
}

/// An action with no signal masked; the kernel's own trampoline returns from the handler.
inline KernelSigaction signal_action(unsigned long handler, unsigned long flags) {
    return signal_action_restored_by_kernel(handler, flags);
}

} // namespace os::arch
