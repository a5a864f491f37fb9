// Which code each host error becomes, as the tests expect it: the table of
// tests/cases/errors.cases, which the Python suites read too, never the program's own tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace error_table {

struct Row {
    std::string error;   // an errno's name, or a Win32 error's number
    std::string request; // open, read, write, close, or any
    uint16_t code;       // with the device-error hook in
    uint16_t unhooked;   // without it
};

/// The rows of one host: "posix" or "win32".
std::vector<Row> rows_of(const std::string& host);

/// True when `row` is about `request` ("open", "read", "write", "close").
bool applies_to(const Row& row, const std::string& request);

/// The errno value of the POSIX error `name` ("ENOENT", ...), or 0 where this system has no
/// such error.
int errno_named(const std::string& name);

} // namespace error_table
