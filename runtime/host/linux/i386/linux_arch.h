// What the Linux host needs to know of i386: how a system call enters the kernel, where a signal
// context keeps the interrupted program counter, and which signal action it makes. The kernel's
// layouts of an action and of what fstat answers are in kernel_sigaction.h and kernel_stat.h: the
// processor's own, or those of generic/.
#pragma once

#include "kernel_entry.h"
#include "kernel_sigaction.h"
#include "kernel_stat.h"

#include <signal.h>
#include <sys/ucontext.h>

namespace os::arch {

inline long system_call(long number, long a, long b = 0, long c = 0, long d = 0) {
    long result;
    // The entry keeps every register but eax.
    asm volatile("call *%[entry]"
                 : "=a"(result)
                 : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d), [entry] "m"(square_plain_entry)
                 : "memory", "cc");
    return result;
}

/// The program counter that a signal interrupted, in the handler's context.
inline greg_t& interrupted_pc(void* context) {
    return static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EIP];
}

/// An action with no signal masked; the handler returns through square_restore_signal_frame.
inline KernelSigaction signal_action(unsigned long handler, unsigned long flags) {
    return signal_action_restored_by_stub(handler, flags);
}

static_assert(sizeof(KernelStat) == 96); // i386 aligns 64-bit fields to 4 bytes

} // namespace os::arch
