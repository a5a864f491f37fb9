// The host error table, row by row.
#include "runtime/host_shared/errors/posix_errors.h"

#include "runtime/io_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using os::Request;

struct Row {
    int error;
    Request request;
    uint16_t with_hook;
    uint16_t without_hook;
};
const Row ROWS[] = {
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
    {EPIPE, Request::write, rt::IO_GENERAL_FAILURE, rt::IO_GENERAL_FAILURE},
    {EINTR, Request::read, rt::IO_GENERAL_FAILURE, rt::IO_GENERAL_FAILURE},
    {EINVAL, Request::open, rt::IO_GENERAL_FAILURE, rt::IO_GENERAL_FAILURE},
};

TEST(PosixErrors, EachHostErrorHasItsCode) {
    for (const Row& row : ROWS) {
        EXPECT_EQ(os::code_from_errno(row.error, row.request, true), row.with_hook)
            << strerror(row.error);
        EXPECT_EQ(os::code_from_errno(row.error, row.request, false), row.without_hook)
            << strerror(row.error);
    }
}

TEST(PosixErrors, NoOtherErrorPosesAsAProgramCode) {
    for (int error = 1; error < 200; ++error) {
        const bool mapped = std::any_of(std::begin(ROWS), std::end(ROWS), [&](const Row& row) {
            return row.error == error && row.with_hook != rt::IO_GENERAL_FAILURE;
        });
        if (mapped) continue;
        EXPECT_EQ(os::code_from_errno(error, Request::write, true), rt::IO_GENERAL_FAILURE)
            << strerror(error);
    }
}

} // namespace
