// What the Linux host needs to know of MIPS, n64 (mips64el) and o32 (mipsel): the system-call
// instruction and how it answers a failure, where a signal context keeps the interrupted
// program counter, and the kernel's layouts of a signal action and of what the descriptor
// query answers. The numbers of the calls, errors, flags and signals are MIPS's own, from its
// headers.
#pragma once

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>

namespace os::arch {

/// The kernel answers a failure with the error number in v0 and a3 set: made here the
/// program's negative error number.
inline long system_call(long number, long a, long b = 0, long c = 0, long d = 0) {
    register long v0 asm("$2") = number;
    register long a0 asm("$4") = a;
    register long a1 asm("$5") = b;
    register long a2 asm("$6") = c;
    register long a3 asm("$7") = d;
    asm volatile("syscall"
                 : "+r"(v0), "+r"(a3)
                 : "r"(a0), "r"(a1), "r"(a2)
                 : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25",
                   "hi", "lo", "memory");
    return a3 != 0 ? -v0 : v0;
}

/// The program counter that a signal interrupted, in the handler's context.
inline auto& interrupted_pc(void* context) {
    return static_cast<ucontext_t*>(context)->uc_mcontext.pc;
}

/// The kernel's own layout of a signal action: the flags first, no restorer (the kernel
/// returns from the handler through its own trampoline), and a mask of 128 signals.
struct KernelSigaction {
    unsigned int flags;
    unsigned long handler; // the function, or SIG_DFL or SIG_IGN
    unsigned long mask[128 / (8 * sizeof(unsigned long))];
};
static_assert(sizeof(KernelSigaction) == (sizeof(long) == 8 ? 32 : 24));

/// An action with no signal masked.
inline KernelSigaction signal_action(unsigned long handler, unsigned long flags) {
    return {static_cast<unsigned int>(flags), handler, {}};
}

/// The query of a descriptor: fstat on n64, fstat64 on o32. Both answer in the same layout.
#if _MIPS_SIM == _ABI64
constexpr long SYS_FSTAT = SYS_fstat;
#else
constexpr long SYS_FSTAT = SYS_fstat64;
#endif

struct KernelStat {
    uint32_t dev, pad0[3];
    uint64_t ino;
    uint32_t mode, nlink, uid, gid, rdev, pad1[3];
    int64_t size;
    uint32_t atime, atime_nsec, mtime, mtime_nsec, ctime, ctime_nsec;
    uint32_t blksize, pad2;
    uint64_t blocks;
};
static_assert(sizeof(KernelStat) == 104 && offsetof(KernelStat, mode) == 24);

} // namespace os::arch
