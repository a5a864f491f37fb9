// What a keyboard break does to each request, as the tests expect it: the table of
// tests/cases/breaks.cases, which the Python suites read too, never the program's own rules.
#pragma once

#include <string>

namespace break_table {

/// True when a break that comes while the run goes on leaves `request` on `target` (the
/// table's names: "write", "regular_file", ...) made: it is made first, then the break is
/// taken. False when the break gives it up.
bool made_while_running(const std::string& request, const std::string& target);

/// True when a break that comes once the run is ending gives `request` on `target` up.
bool given_up_once_ending(const std::string& request, const std::string& target);

} // namespace break_table
