// What the Linux host needs to know of x86-64: the system-call instruction, where a signal context
// keeps the interrupted program counter, and the kernel's layouts of a signal action and of what
// fstat answers.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>

namespace os::arch {

inline long system_call(long number, long a, long b = 0, long c = 0, long d = 0) {
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return result;
}

/// The program counter that a signal interrupted, in the handler's context.
inline greg_t& interrupted_pc(void* context) {
    return static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP];
}

/// The kernel's own layout of a signal action.
struct KernelSigaction {
    unsigned long handler; // the function, or SIG_DFL or SIG_IGN
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

extern "C" void square_restore_signal_frame(); // syscall.S

/// An action with no signal masked; the handler returns through square_restore_signal_frame,
/// which the kernel on x86-64 needs to be told of.
inline KernelSigaction signal_action(unsigned long handler, unsigned long flags) {
    constexpr unsigned long SA_RESTORER_FLAG = 0x04000000;
    return {handler, flags | SA_RESTORER_FLAG, square_restore_signal_frame, 0};
}

/// The query of a descriptor.
constexpr long SYS_FSTAT = SYS_fstat;

/// The kernel's own layout of what fstat answers (not the C library's struct stat).
struct KernelStat {
    unsigned long dev, ino, nlink;
    unsigned int mode, uid, gid, pad0;
    unsigned long rdev;
    long size, blksize, blocks;
    unsigned long atime, atime_nsec, mtime, mtime_nsec, ctime, ctime_nsec;
    long unused[3];
};
static_assert(sizeof(KernelStat) == 144);

} // namespace os::arch
