// The kernel's stat64 layout, what fstat64 answers on the 32-bit processors that have it
// (i386, arm, whose kernel_stat.h includes this), declared as the kernel declares it: each
// processor's own alignment rules give each its own offsets, as they give the kernel's. Its
// mode is 32 bits; fstat's older answer there has 16.
#pragma once

#include <stddef.h>
#include <sys/syscall.h>

namespace os::arch {

struct KernelStat {
    unsigned long long dev;
    unsigned char pad0[4];
    unsigned long short_ino;
    unsigned int mode, nlink;
    unsigned long uid, gid;
    unsigned long long rdev;
    unsigned char pad3[4];
    long long size;
    unsigned long blksize;
    unsigned long long blocks;
    unsigned long atime, atime_nsec, mtime, mtime_nsec, ctime, ctime_nsec;
    unsigned long long ino;
};
static_assert(offsetof(KernelStat, mode) == 16);

/// The query of a descriptor.
constexpr long SYS_FSTAT = SYS_fstat64;

} // namespace os::arch
