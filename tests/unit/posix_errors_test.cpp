// The host error table, row by row.
#include "runtime/host/unix/posix_errors.h"

#include "runtime/io_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

using os::Request;

struct Row {
    int error;
    const char* name;
    Request request;
    uint16_t with_hook;
    uint16_t without_hook;
};
const Row ROWS[] = {
    {ENOENT, "ENOENT", Request::open, 2, 2},
    {ENOTDIR, "ENOTDIR", Request::open, 3, 3},
    {ENAMETOOLONG, "ENAMETOOLONG", Request::open, 3, 3},
    {ELOOP, "ELOOP", Request::open, 3, 3},
    {EMFILE, "EMFILE", Request::open, 4, 4},
    {ENFILE, "ENFILE", Request::open, 4, 4},
    {EACCES, "EACCES", Request::open, 5, 5},
    {EPERM, "EPERM", Request::open, 5, 5},
    {EISDIR, "EISDIR", Request::open, 5, 5},
    {ETXTBSY, "ETXTBSY", Request::open, 5, 5},
    {EBADF, "EBADF", Request::read, 6, 6},
    {ENOSPC, "ENOSPC", Request::write, 101, 101},
    {EDQUOT, "EDQUOT", Request::write, 101, 101},
    {EFBIG, "EFBIG", Request::write, 101, 101},
    {EROFS, "EROFS", Request::open, 150, 19},
    {ENXIO, "ENXIO", Request::open, 152, 21},
    {ENODEV, "ENODEV", Request::open, 152, 21},
#ifdef ENOMEDIUM
    {ENOMEDIUM, "ENOMEDIUM", Request::read, 152, 21},
#endif
    {EIO, "EIO", Request::write, 160, 29},
    {EIO, "EIO", Request::read, 161, 30},
    {EIO, "EIO", Request::close, 162, 31},
    {EIO, "EIO", Request::open, 162, 31},
    {EPIPE, "EPIPE", Request::write, rt::IO_GENERAL_FAILURE, rt::IO_GENERAL_FAILURE},
    {EINTR, "EINTR", Request::read, rt::IO_GENERAL_FAILURE, rt::IO_GENERAL_FAILURE},
    {EINVAL, "EINVAL", Request::open, rt::IO_GENERAL_FAILURE, rt::IO_GENERAL_FAILURE},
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

// Each document's table of statuses, as {status: the text of its row}.
using StatusRows = std::map<std::string, std::string>;

// README.md's rows: "| status[ / status...] | meaning | host errors |".
StatusRows readme_rows() {
    std::ifstream readme(SQUARE_SOURCE_DIR "/README.md");
    const std::regex row(R"(^\| (\d[\d /]*) \|[^|]*\| *([^|]*?) *\|$)");
    StatusRows rows;
    bool in_table = false;
    for (std::string line; std::getline(readme, line);) {
        std::smatch match;
        if (line == "| status | meaning | host error on Linux |")
            in_table = true;
        else if (in_table && line.empty())
            break;
        else if (in_table && std::regex_match(line, match, row))
            rows[match[1]] = match[2];
    }
    return rows;
}

// The manual page's EXIT STATUS section: ".B status[, status...]", then its text.
StatusRows manual_rows() {
    std::ifstream manual(SQUARE_SOURCE_DIR "/doc/square.1.in");
    const std::regex heading(R"(^\.B (\d[\d, ]*)$)");
    StatusRows rows;
    bool in_section = false;
    std::string status;
    for (std::string line; std::getline(manual, line);) {
        std::smatch match;
        if (line.rfind(".SH", 0) == 0) {
            if (in_section) break;
            in_section = line == ".SH \"EXIT STATUS\"";
        } else if (!in_section || line == ".TP" || line == ".PP") {
            continue;
        } else if (std::regex_match(line, match, heading)) {
            rows[status = match[1]] = "";
        } else if (!status.empty()) {
            rows[status] += " " + line;
        }
    }
    return rows;
}

// Every host error a row names is one that the table above turns into one of the row's
// statuses, whatever the request; every error the table gives a code of its own is named.
void check_error_names(const StatusRows& rows, const char* document) {
    const std::regex number(R"(\d+)");
    const std::regex error_name(R"(\bE[A-Z]{2,}\b)");
    std::set<std::string> named;
    for (const auto& [heading, text] : rows) {
        std::set<int> statuses;
        for (std::sregex_iterator it(heading.begin(), heading.end(), number), end; it != end; ++it)
            statuses.insert(std::stoi(it->str()));
        for (std::sregex_iterator it(text.begin(), text.end(), error_name), end; it != end; ++it) {
            const std::string name = it->str();
            const Row* row = std::find_if(std::begin(ROWS), std::end(ROWS),
                                          [&](const Row& r) { return name == r.name; });
            ASSERT_NE(row, std::end(ROWS)) << document << " names " << name << ", unknown here";
            named.insert(name);
            for (Request request : {Request::open, Request::read, Request::write, Request::close}) {
                EXPECT_TRUE(statuses.count(os::code_from_errno(row->error, request, true)))
                    << document << ": " << name << " under status " << heading;
            }
        }
    }
    for (const Row& row : ROWS) {
        if (row.with_hook != rt::IO_GENERAL_FAILURE) {
            EXPECT_TRUE(named.count(row.name)) << document << " does not name " << row.name;
        }
    }
    EXPECT_GE(rows.size(), 12u) << document;
}

TEST(PosixErrors, TheReadmeAndTheManualGiveEachErrorItsCode) {
    check_error_names(readme_rows(), "README.md");
    check_error_names(manual_rows(), "the manual page");
}

} // namespace
