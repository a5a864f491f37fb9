// The run-wide I/O status word.
//
// Channel operations store their failure codes here and never stop the run themselves; the
// step check after each statement of the program reads it. A later failure overwrites an
// earlier one, and success never clears it.
#pragma once

#include <stdint.h>

namespace rt {

extern uint16_t io_status;

/// Codes the program raises itself; other values come from the host through os_services.
enum IoCode : uint16_t {
    IO_OK = 0,
    IO_DISK_FULL = 101,         ///< the host wrote fewer bytes than asked
    IO_NOT_BOUND = 102,         ///< open of a channel that was never bound
    IO_NOT_OPEN = 103,          ///< close of a channel that is not open
    IO_NOT_FOR_INPUT = 104,     ///< read from a channel not open for reading
    IO_NOT_FOR_OUTPUT = 105,    ///< write to a channel not open for writing
    IO_INVALID_NUMBER = 106,    ///< the token read is not a valid integer
    IO_DEVICE_ERROR_BASE = 150, ///< plus the device error number, 0..31
};

/// Stores a nonzero result; zero leaves the word as it is.
inline void note_io_result(uint16_t result) {
    if (result != IO_OK) io_status = result;
}

} // namespace rt
