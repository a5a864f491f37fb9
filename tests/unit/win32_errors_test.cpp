// The Win32 error table, row by row, against the tests' own table of errors.
#include "runtime/host/win32/win32_errors.h"

#include "error_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

// The code the table of errors gives a Win32 error, or -1 when it has no row.
int code_in_table(const std::string& error) {
    for (const error_table::Row& row : error_table::rows_of("win32"))
        if (row.error == error) return row.code;
    return -1;
}

TEST(Win32Errors, EachErrorHasItsCode) {
    for (const error_table::Row& row : error_table::rows_of("win32")) {
        const uint32_t error = std::stoul(row.error);
        EXPECT_EQ(os::code_from_win32(error, true), row.code) << error;
        EXPECT_EQ(os::code_from_win32(error, false), row.unhooked) << error << ", without the hook";
    }
}

// The table of statuses in the Windows users' README names, in each row, the Win32 errors
// behind that status as "NAME, number": each must be what the table of errors makes of it.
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
            EXPECT_EQ(code_in_table((*it)[2]), code) << (*it)[1];
    EXPECT_GE(rows.size(), 15u);
    EXPECT_GE(named, 20);
}

} // namespace
