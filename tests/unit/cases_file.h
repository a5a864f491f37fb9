// The tests' own tables of what to expect, tests/cases/NAME, as the unit tests read them; the
// Python suites read the same files (tests/lib/cases.py).
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace cases_file {

/// tests/cases/NAME, open; throws when it cannot be read.
std::ifstream open(const std::string& name);

/// The whitespace-separated fields of each row of tests/cases/NAME, comment (#) and blank
/// lines left out.
std::vector<std::vector<std::string>> rows(const std::string& name);

/// A field as the tables write bytes, b"..." with \xHH, \r, \n, \t, \" and \\ escapes, in
/// `bytes`; false for any other field (none, dir, ...).
bool bytes_of(const std::string& field, std::string* bytes);

} // namespace cases_file
