// The Win32 error table, row by row.
#include "runtime/host_shared/errors/win32_errors.h"

#include <gtest/gtest.h>

namespace {

TEST(Win32Errors, EachErrorHasItsCode) {
    struct Row {
        uint32_t error;
        uint16_t with_hook;
        uint16_t without_hook;
    };
    const Row rows[] = {
        {2, 2, 2},       // file not found
        {3, 3, 3},       // path not found
        {4, 4, 4},       // too many open files
        {5, 5, 5},       // access denied
        {6, 6, 6},       // invalid handle
        {32, 32, 32},    // sharing violation: another process has the file
        {33, 33, 33},    // lock violation
        {19, 150, 19},   // write-protected: device error 0
        {21, 152, 21},   // not ready
        {29, 160, 29},   // write fault
        {30, 161, 30},   // read fault
        {31, 162, 31},   // general failure
        {34, 165, 34},   // wrong disk: device error 15
        {1167, 152, 21}, // device not connected: not ready
        {1117, 162, 31}, // I/O device error: general failure
        {112, 101, 101}, // disk full
        {39, 101, 101},  // handle disk full
        {161, 3, 3},     // bad path name
        {267, 3, 3},     // not a directory
        {123, 123, 123}, // invalid name
        {200, 200, 200}, // above the device errors' codes
        {0, 31, 31},     // a failure with no error number
        {106, 31, 31},   // a semaphore error would pose as "invalid number"
        {170, 31, 31},   // busy, in the device error range
        {995, 31, 31},   // operation aborted: past 255
        {0x100 + 2, 31, 31},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(os::code_from_win32(row.error, true), row.with_hook) << row.error;
        EXPECT_EQ(os::code_from_win32(row.error, false), row.without_hook) << row.error;
    }
}

} // namespace
