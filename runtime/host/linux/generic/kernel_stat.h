// The kernel's layout of what fstat answers (not the C library's struct stat): its generic one,
// which the 64-bit processors without a layout of their own share (aarch64 and riscv64 among
// them). A processor whose kernel has another writes a kernel_stat.h of its own in its folder,
// which comes first in the include path: several share kernel_stat_long_nlink.h or
// kernel_stat64.h of this folder.
#pragma once

#include <sys/syscall.h>

namespace os::arch {

struct KernelStat {
    unsigned long dev, ino;
    unsigned int mode, nlink, uid, gid;
    unsigned long rdev, pad1;
    long size;
    int blksize, pad2;
    long blocks;
    long atime, atime_nsec, mtime, mtime_nsec, ctime, ctime_nsec;
    unsigned int unused4, unused5;
};
static_assert(sizeof(KernelStat) == 128);

/// The query of a descriptor.
constexpr long SYS_FSTAT = SYS_fstat;

} // namespace os::arch
