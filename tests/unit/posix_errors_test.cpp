// The host error table, row by row, against the tests' own table of errors.
#include "runtime/host/unix/posix_errors.h"

#include "runtime/io_status.h"

#include "error_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using os::Request;

// The errno values of the table's names, where this system has them.
const std::map<std::string, int> ERRNO = {
    {"ENOENT", ENOENT},       {"ENOTDIR", ENOTDIR},     {"ENAMETOOLONG", ENAMETOOLONG},
    {"ELOOP", ELOOP},         {"EMFILE", EMFILE},       {"ENFILE", ENFILE},
    {"EACCES", EACCES},       {"EPERM", EPERM},         {"EISDIR", EISDIR},
    {"ETXTBSY", ETXTBSY},     {"EBADF", EBADF},         {"ENOSPC", ENOSPC},
    {"EDQUOT", EDQUOT},       {"EFBIG", EFBIG},         {"EROFS", EROFS},
    {"ENXIO", ENXIO},         {"ENODEV", ENODEV},       {"EIO", EIO},
    {"EPIPE", EPIPE},         {"EINTR", EINTR},         {"EAGAIN", EAGAIN},
    {"EINVAL", EINVAL},       {"ECANCELED", ECANCELED}, {"EEXIST", EEXIST},
#ifdef ENOMEDIUM
    {"ENOMEDIUM", ENOMEDIUM},
#endif
};

const std::pair<Request, const char*> REQUESTS[] = {{Request::open, "open"},
                                                    {Request::read, "read"},
                                                    {Request::write, "write"},
                                                    {Request::close, "close"}};

std::vector<error_table::Row> rows() {
    std::vector<error_table::Row> known;
    for (const error_table::Row& row : error_table::rows_of("posix"))
        if (ERRNO.count(row.error)) known.push_back(row);
    return known;
}

TEST(PosixErrors, EachHostErrorHasItsCode) {
    for (const error_table::Row& row : rows()) {
        for (const auto& [request, name] : REQUESTS) {
            if (!error_table::applies_to(row, name)) continue;
            const int error = ERRNO.at(row.error);
            EXPECT_EQ(os::code_from_errno(error, request, true), row.code)
                << row.error << " on " << name;
            EXPECT_EQ(os::code_from_errno(error, request, false), row.unhooked)
                << row.error << " on " << name << ", without the hook";
        }
    }
}

TEST(PosixErrors, NoOtherErrorPosesAsAProgramCode) {
    std::set<int> listed;
    for (const error_table::Row& row : rows())
        listed.insert(ERRNO.at(row.error));
    for (int error = 1; error < 200; ++error) {
        if (listed.count(error)) continue;
        for (const auto& [request, name] : REQUESTS)
            EXPECT_EQ(os::code_from_errno(error, request, true), rt::IO_GENERAL_FAILURE)
                << strerror(error) << " on " << name;
    }
}

} // namespace
