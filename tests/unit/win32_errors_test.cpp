// The Win32 error table, row by row, against the tests' own table of errors.
#include "runtime/host/win32/win32_errors.h"

#include "error_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Win32Errors, EachErrorHasItsCode) {
    for (const error_table::Row& row : error_table::rows_of("win32")) {
        const uint32_t error = std::stoul(row.error);
        EXPECT_EQ(os::code_from_win32(error, true), row.code) << error;
        EXPECT_EQ(os::code_from_win32(error, false), row.unhooked) << error << ", without the hook";
    }
}

} // namespace
