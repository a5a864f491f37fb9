// The host error table, row by row.
#include "runtime/host/errors/posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using os::Request;

// Runs each row through the lookup twice, once per value of the hook flag, so a changed code shows
// up under the setting that changed it.
TEST(PosixErrors, EachHostErrorHasItsCode) {
    struct Row {
        int error;
        // Part of the key because EIO alone does not settle the code: with the hook it gives 160
        // for a write, 161 for a read and 162 for a close or an open.
        Request request;
        uint16_t with_hook;
        // Equal to with_hook up to 101 and for the fallback; from 150 up it is 131 lower, as in
        // 150 to 19 or 162 to 31.
        uint16_t without_hook;
    };
    const Row rows[] = {
        {ENOENT, Request::open, 2, 2},
        {ENOTDIR, Request::open, 3, 3},
        {ENAMETOOLONG, Request::open, 3, 3},
        {ELOOP, Request::open, 3, 3},
        {EMFILE, Request::open, 4, 4},
        {ENFILE, Request::open, 4, 4},
        {EACCES, Request::open, 5, 5},
        {EPERM, Request::open, 5, 5},
        {EISDIR, Request::open, 5, 5},
        {ETXTBSY, Request::open, 5, 5},
        {EBADF, Request::read, 6, 6},
        {ENOSPC, Request::write, 101, 101},
        {EDQUOT, Request::write, 101, 101},
        {EFBIG, Request::write, 101, 101},
        {EROFS, Request::open, 150, 19},
        {ENXIO, Request::open, 152, 21},
        {ENODEV, Request::open, 152, 21},
#ifdef ENOMEDIUM
        {ENOMEDIUM, Request::read, 152, 21},
#endif
        {EIO, Request::write, 160, 29},
        {EIO, Request::read, 161, 30},
        {EIO, Request::close, 162, 31},
        {EIO, Request::open, 162, 31},
        {EPIPE, Request::write, os::FALLBACK_CODE, os::FALLBACK_CODE},
        {EINTR, Request::read, os::FALLBACK_CODE, os::FALLBACK_CODE},
        {EINVAL, Request::open, os::FALLBACK_CODE, os::FALLBACK_CODE},
    };
    for (const Row& row : rows) {
        // EXPECT rather than ASSERT, so one wrong row does not hide those after it.
        EXPECT_EQ(os::code_from_errno(row.error, row.request, true), row.with_hook)
            << strerror(row.error);
        EXPECT_EQ(os::code_from_errno(row.error, row.request, false), row.without_hook)
            << strerror(row.error);
    }
}

TEST(PosixErrors, NoOtherErrorPosesAsAProgramCode) {
    // Must name every error that has a code of its own; EPIPE, EINTR and EINVAL stay out because
    // they give the fallback. A new mapping missing here fails the loop below if it applies to
    // writes.
    const int mapped[] = {ENOENT,   ENOTDIR, ENAMETOOLONG, ELOOP,   EMFILE, ENFILE,
                          EACCES,   EPERM,   EISDIR,       ETXTBSY, EBADF,  ENOSPC,
                          EDQUOT,   EFBIG,   EROFS,        ENXIO,   ENODEV, EIO,
#ifdef ENOMEDIUM
                          ENOMEDIUM
#endif
    };
    // Covers 1 to 199; zero is left out, being no error.
    for (int error = 1; error < 200; ++error) {
        if (std::find(std::begin(mapped), std::end(mapped), error) != std::end(mapped)) continue;
        EXPECT_EQ(os::code_from_errno(error, Request::write, true), os::FALLBACK_CODE)
            << strerror(error);
    }
}

} // namespace
