// The host error table, row by row, against the tests' own table of errors.
#include "runtime/host/unix/posix_errors.h"

#include "runtime/io_status.h"

#include "error_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using os::Request;

const std::pair<Request, const char*> REQUESTS[] = {{Request::open, "open"},
                                                    {Request::read, "read"},
                                                    {Request::write, "write"},
                                                    {Request::close, "close"}};

std::vector<error_table::Row> rows() {
    std::vector<error_table::Row> known;
    for (const error_table::Row& row : error_table::rows_of("posix"))
        if (error_table::errno_named(row.error) != 0) known.push_back(row);
    return known;
}

TEST(PosixErrors, EachHostErrorHasItsCode) {
    for (const error_table::Row& row : rows()) {
        for (const auto& [request, name] : REQUESTS) {
            if (!error_table::applies_to(row, name)) continue;
            const int error = error_table::errno_named(row.error);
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
        listed.insert(error_table::errno_named(row.error));
    for (int error = 1; error < 200; ++error) {
        if (listed.count(error)) continue;
        for (const auto& [request, name] : REQUESTS)
            EXPECT_EQ(os::code_from_errno(error, request, true), rt::IO_GENERAL_FAILURE)
                << strerror(error) << " on " << name;
    }
}

} // namespace
