// The kernel's layout of what fstat answers on the 64-bit processors whose layout puts a
// 64-bit link count before the mode (x86-64, powerpc64, s390x, whose kernel_stat.h includes
// this), not the C library's struct stat. Only the fields up to the size are named: the order of
// those after it differs between them.
#pragma once

#include <stddef.h>
#include <sys/syscall.h>

namespace os::arch {

struct KernelStat {
    unsigned long dev, ino, nlink;
    unsigned int mode, uid, gid, pad0;
    unsigned long rdev;
    long size;
    unsigned long rest[11]; // block size and count, the three times, and unused words
};
static_assert(sizeof(KernelStat) == 144 && offsetof(KernelStat, mode) == 24);

/// The query of a descriptor.
constexpr long SYS_FSTAT = SYS_fstat;

} // namespace os::arch
