// What the Linux host needs to know of i386: the system-call instruction, where a signal context
// keeps the interrupted program counter, and the kernel's layout of a signal action; fstat64
// answers in the stat64 layout.
#pragma once

#include "runtime/host/linux/kernel_stat64.h"

#include <signal.h>
#include <sys/ucontext.h>

namespace os::arch {

inline long system_call(long number, long a, long b = 0, long c = 0, long d = 0) {
    long result;
    asm volatile("int $0x80"
                 : "=a"(result)
                 : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d)
                 : "memory");
    return result;
}

/// The program counter that a signal interrupted, in the handler's context.
inline greg_t& interrupted_pc(void* context) {
    return static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EIP];
}

/// The kernel's own layout of a signal action: its mask is 64 bits, as on every processor.
struct KernelSigaction {
    unsigned long handler; // the function, or SIG_DFL or SIG_IGN
    unsigned long flags;
    void (*restorer)();
    unsigned long long mask;
};
static_assert(sizeof(KernelSigaction) == 20);

extern "C" void square_restore_signal_frame(); // syscall.S

/// An action with no signal masked; the handler returns through square_restore_signal_frame.
inline KernelSigaction signal_action(unsigned long handler, unsigned long flags) {
    constexpr unsigned long SA_RESTORER_FLAG = 0x04000000;
    return {handler, flags | SA_RESTORER_FLAG, square_restore_signal_frame, 0};
}

static_assert(sizeof(KernelStat) == 96); // i386 aligns 64-bit fields to 4 bytes

} // namespace os::arch
