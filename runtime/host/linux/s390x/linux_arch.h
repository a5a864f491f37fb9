// What the Linux host needs to know of s390x: the system-call instruction, where a signal context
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
    register long r1 asm("r1") = number;
    register long r2 asm("r2") = a;
    register long r3 asm("r3") = b;
    register long r4 asm("r4") = c;
    register long r5 asm("r5") = d;
    asm volatile("svc 0" : "+r"(r2) : "r"(r1), "r"(r3), "r"(r4), "r"(r5) : "memory");
    return r2;
}

/// The program counter that a signal interrupted, in the handler's context: the address in
/// the saved program status word.
inline unsigned long& interrupted_pc(void* context) {
    return static_cast<ucontext_t*>(context)->uc_mcontext.psw.addr;
}

/// An action with no signal masked; the kernel's own trampoline returns from the handler.
inline KernelSigaction signal_action(unsigned long handler, unsigned long flags) {
    return signal_action_restored_by_kernel(handler, flags);
}

} // namespace os::arch
