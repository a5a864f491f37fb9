// The termination sequence shared by halt and run_error (run-control files only).
#pragma once

namespace rt {

/// True from the first halt or run_error on.
bool terminating();

/// Forgets an earlier termination; start_up begins every run with it.
void reset_termination();

} // namespace rt
