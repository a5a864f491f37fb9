#include "error_table.h"

#include "cases_file.h"

#include <cerrno>
#include <map>
#include <stdexcept>

namespace error_table {
namespace {

// The errno values of the POSIX rows' names, where this system has them.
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

} // namespace

std::vector<Row> rows_of(const std::string& host) {
    std::vector<Row> rows;
    for (const auto& fields : cases_file::rows("errors.cases")) {
        if (fields.size() != 5)
            throw std::runtime_error("tests/cases/errors.cases: a row of " +
                                     std::to_string(fields.size()) + " fields");
        if (fields[0] != host) continue;
        rows.push_back({fields[1], fields[2], static_cast<uint16_t>(std::stoi(fields[3])),
                        static_cast<uint16_t>(std::stoi(fields[4]))});
    }
    if (rows.empty()) throw std::runtime_error("tests/cases/errors.cases has no " + host);
    return rows;
}

bool applies_to(const Row& row, const std::string& request) {
    return row.request == "any" || row.request == request;
}

int errno_named(const std::string& name) {
    const auto found = ERRNO.find(name);
    return found == ERRNO.end() ? 0 : found->second;
}

} // namespace error_table
