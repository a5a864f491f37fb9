// How the Linux host makes two of its requests, shared with the benchmarks' same-requests
// program (bench/same_requests.cpp), which must make them exactly as the program does: a
// signal's action, and the flags of each open.
#pragma once

#include "linux_arch.h"

#include <fcntl.h>
#include <sys/syscall.h>

namespace os::arch {

inline long set_signal(int signal, const KernelSigaction* action, KernelSigaction* saved) {
    return system_call(SYS_rt_sigaction, signal, reinterpret_cast<long>(action),
                       reinterpret_cast<long>(saved), sizeof action->mask);
}

/// The flags of the open of a file for reading (an existing one) or for writing (created, or
/// emptied). A 32-bit processor's kernel refuses a file past 2 GiB unless the open says it
/// takes files of any size (O_LARGEFILE, the processor's own bit; 0 where the kernel always
/// does); O_NOCTTY, so that a terminal named so never becomes the process's own.
inline long open_flags(bool reading) {
    constexpr long any_size = O_LARGEFILE;
    return reading ? O_RDONLY | O_NOCTTY | any_size
                   : O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | any_size;
}

} // namespace os::arch
