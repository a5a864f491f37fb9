// The program: reads one integer from "input.txt" and writes its square, in 16-bit
// wrap-around arithmetic, to "output.txt".
#pragma once

#include "runtime/run_control.h"

#include <stdint.h>

namespace app {

/// The value read, as the 16-bit variable keeps it.
extern int16_t number;

/// The step-check sites, one per statement that can fail; the report names them.
inline constexpr rt::ErrorLocation OPEN_INPUT = {0x0000, 0x0025};
inline constexpr rt::ErrorLocation OPEN_OUTPUT = {0x0000, 0x0040};
inline constexpr rt::ErrorLocation READ_NUMBER = {0x0000, 0x0069};
inline constexpr rt::ErrorLocation WRITE_SQUARE = {0x0000, 0x0097};
inline constexpr rt::ErrorLocation CLOSE_INPUT = {0x0000, 0x00AB};
inline constexpr rt::ErrorLocation CLOSE_OUTPUT = {0x0000, 0x00BF};

/// The whole run, from start-up to the final halt.
[[noreturn]] void square_program();

} // namespace app
