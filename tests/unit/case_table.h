// The shared table of user-visible cases, tests/cases/square.cases, as the fake-host fault loop
// reads it: which inputs it runs every fault on, what a run on an input writes, and where the
// report's sites are. The Python suites read the same rows; the tests know the token rules by
// them, never by the program's code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace case_table {

/// The cases that the table's "matrix" line names, in its order.
std::vector<std::string> matrix_names();

/// The input of the case `name`; throws when there is none, or when it is no file's bytes.
std::string input_of(const std::string& name);

/// The offset that the report of the check site `site` shows ("read", ...).
uint16_t site_offset(const std::string& site);

/// What "output.txt" receives from an undisturbed run on `input` (nothing when the token is
/// no valid number: status 106), by the row with that input; throws when there is none.
std::optional<std::string> digits_of(const std::string& input);

} // namespace case_table
