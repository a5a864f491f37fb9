// What the descriptor query answers on MIPS, as its kernel lays it out (n64 and o32).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/syscall.h>

namespace os::arch {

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
