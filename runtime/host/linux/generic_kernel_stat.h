// The kernel's generic layout of what fstat answers (not the C library's struct stat), which
// the 64-bit processors without a layout of their own share: aarch64 and riscv64 among them.
#pragma once

namespace os::arch {

struct GenericKernelStat {
    unsigned long dev, ino;
    unsigned int mode, nlink, uid, gid;
    unsigned long rdev, pad1;
    long size;
    int blksize, pad2;
    long blocks;
    long atime, atime_nsec, mtime, mtime_nsec, ctime, ctime_nsec;
    unsigned int unused4, unused5;
};
static_assert(sizeof(GenericKernelStat) == 128);

} // namespace os::arch
