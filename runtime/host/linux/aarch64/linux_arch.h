// What the Linux host needs to know of aarch64: the system-call instruction, where a signal context
// keeps the interrupted program counter, and the kernel's layouts of a signal action and of what
// fstat answers.
#pragma once

#include "runtime/host/linux/generic_kernel_stat.h"
#include "runtime/host/linux/kernel_sigaction.h"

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

/// The query of a descriptor.
constexpr long SYS_FSTAT = SYS_fstat;

/// What fstat answers comes in the kernel's generic layout.
using KernelStat = GenericKernelStat;

} // namespace os::arch
