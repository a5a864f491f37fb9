// What the Linux host needs to know of MIPS, n64 (mips64el) and o32 (mipsel): the system-call
// instruction and how it answers a failure, where a signal context keeps the interrupted program
// counter, and which signal action it makes. The kernel's layouts of an action and of what fstat
// answers are in kernel_sigaction.h and kernel_stat.h: the processor's own, or those of generic/.
// The numbers of the calls, errors, flags and signals are MIPS's own, from its headers.
#pragma once

#include "kernel_sigaction.h"
#include "kernel_stat.h"

#include <signal.h>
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

} // namespace os::arch
