// What a run on each input of the fault matrices gives when one of its requests meets a fault,
// as the tests expect it: the table of tests/cases/outcomes.cases, which the Python suites
// read too. It names steps and faults; a test maps its own requests onto them.
#pragma once

#include <optional>
#include <string>

namespace outcome_table {

struct Row {
    std::string status;                // a number, "code" or "code_at_close"
    std::string site;                  // the site the report names, or empty for no report
    bool cut = false;                  // the report ends at the character that was not written
    std::optional<std::string> output; // "output.txt" after the run; none: what it held before
};

/// The row of a run on `input` (an input of the matrix) whose request of `step` ("read.2",
/// "spill", ...) meets `fault` ("fails", "made", ...); throws when the table has none.
const Row& row(const std::string& input, const std::string& step, const std::string& fault);

} // namespace outcome_table
