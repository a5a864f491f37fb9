// What the Linux host needs to know of riscv64: the system-call instruction, where a signal context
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
    register long a7 asm("a7") = number;
    register long a0 asm("a0") = a;
    register long a1 asm("a1") = b;
    register long a2 asm("a2") = c;
    register long a3 asm("a3") = d;
    asm volatile("ecall" : "+r"(a0) : "r"(a7), "r"(a1), "r"(a2), "r"(a3) : "memory");
    return a0;
}

/// The program counter that a signal interrupted, in the handler's context: register 0 of
/// the saved ones.
inline unsigned long& interrupted_pc(void* context) {
    return static_cast<ucontext_t*>(context)->uc_mcontext.__gregs[0];
}

/// An action with no signal masked. The handler returns through the kernel's own trampoline
/// in the vDSO.
inline KernelSigaction signal_action(unsigned long handler, unsigned long flags) {
    return {handler, flags, 0};
}

} // namespace os::arch
