// The Win32 error table, row by row.
#include "runtime/host/win32/win32_errors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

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

// The table of statuses in the Windows users' README names, in each row, the Win32 errors
// behind that status as "NAME, number": each must be what the table above makes of it.
TEST(Win32Errors, TheWindowsReadmeGivesEachErrorItsCode) {
    std::ifstream readme(SQUARE_SOURCE_DIR "/packaging/windows/README.txt");
    ASSERT_TRUE(readme.is_open());
    const std::regex row_start(R"(^ {0,5}(\d{1,3})  (.*))");
    const std::regex continued(R"(^ {8}(\S.*))");
    const std::regex named_error(R"((ERROR_[A-Z_]+), (\d+))");
    std::map<int, std::string> rows; // status: the text of its row
    bool in_table = false;
    int status = -1;
    for (std::string line; std::getline(readme, line);) {
        std::smatch match;
        if (line.rfind("Status  Meaning", 0) == 0)
            in_table = true;
        else if (!in_table)
            continue;
        else if (line.empty())
            break;
        else if (std::regex_match(line, match, row_start))
            rows[status = std::stoi(match[1])] = match[2];
        else if (std::regex_match(line, match, continued) && status >= 0)
            rows[status] += " " + match[1].str();
    }
    int named = 0;
    for (const auto& [code, text] : rows)
        for (std::sregex_iterator it(text.begin(), text.end(), named_error), end; it != end;
             ++it, ++named)
            EXPECT_EQ(os::code_from_win32(std::stoul((*it)[2]), true), code) << (*it)[1];
    EXPECT_GE(rows.size(), 15u);
    EXPECT_GE(named, 20);
}

} // namespace
