// The frame around the program: run-wide state, start-up, the step check after every
// statement, and the one way out of the run.
#pragma once

#include "runtime/io_status.h"
#include "text/text_channel.h"

#include <stdint.h>

namespace rt {

/// Identifies a step-check site in the report: segment and offset, both zero for none.
struct ErrorLocation {
    uint16_t segment;
    uint16_t offset;
};

extern uint16_t exit_code;           // code given to halt or run_error
extern ErrorLocation error_location; // where the failed step was; zero after halt
extern bool terminating;             // from the first halt or run_error on
extern text::TextChannel standard_input;
extern text::TextChannel standard_output;

/// Zeroes the run-wide state, installs the keyboard-break and device-error hooks and opens
/// the two standard channels on the process's standard input and output.
void start_up();

/// Ends the run with `code` as exit status and no report.
[[noreturn]] void halt(uint16_t code);

/// Ends the run with `code` as exit status after printing the run-time error report.
[[noreturn]] void run_error(uint16_t code, ErrorLocation location);

/// Ends the run through run_error when io_status is nonzero; otherwise returns.
inline void check_io(ErrorLocation location) {
    if (io_status != IO_OK) run_error(io_status, location);
}

} // namespace rt
