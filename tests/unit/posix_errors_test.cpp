// The host error table, row by row, against the tests' own table of errors.
#include "runtime/host/unix/posix_errors.h"

#include "runtime/io_status.h"

#include "error_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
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

// Every host error a document's row names is one that the table of errors turns into one of
// the row's statuses, whatever the request; every error the table gives a code of its own is
// named.
void check_error_names(const StatusRows& rows_of_document, const char* document) {
    const std::regex number(R"(\d+)");
    const std::regex error_name(R"(\bE[A-Z]{2,}\b)");
    const std::vector<error_table::Row> table = rows();
    std::set<std::string> named;
    for (const auto& [heading, text] : rows_of_document) {
        std::set<int> statuses;
        for (std::sregex_iterator it(heading.begin(), heading.end(), number), end; it != end; ++it)
            statuses.insert(std::stoi(it->str()));
        for (std::sregex_iterator it(text.begin(), text.end(), error_name), end; it != end; ++it) {
            const std::string name = it->str();
            bool known = false;
            for (const error_table::Row& row : table) {
                if (row.error != name) continue;
                known = true;
                EXPECT_TRUE(statuses.count(row.code))
                    << document << ": " << name << " under status " << heading;
            }
            EXPECT_TRUE(known) << document << " names " << name << ", which the table has not";
            named.insert(name);
        }
    }
    for (const error_table::Row& row : table) {
        if (row.code != rt::IO_GENERAL_FAILURE) {
            EXPECT_TRUE(named.count(row.error)) << document << " does not name " << row.error;
        }
    }
    EXPECT_GE(rows_of_document.size(), 12u) << document;
}

TEST(PosixErrors, TheReadmeAndTheManualGiveEachErrorItsCode) {
    check_error_names(readme_rows(), "README.md");
    check_error_names(manual_rows(), "the manual page");
}

} // namespace
