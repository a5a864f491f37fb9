// The run-wide I/O status word.
//
// Channel operations store their failure codes here and never stop the run themselves; the
// step check after each statement of the program reads it. A later failure overwrites an
// earlier one, and success never clears it.
#pragma once

#include <stdint.h>

namespace rt {

extern uint16_t io_status;

/// Every code of the status table. The program raises 101..106 itself; the others are the
/// original host's error numbers, which every host's errors are mapped onto.
enum IoCode : uint16_t {
    IO_OK = 0,
    IO_FILE_NOT_FOUND = 2,
    IO_PATH_NOT_FOUND = 3,
    IO_TOO_MANY_OPEN_FILES = 4,
    IO_ACCESS_DENIED = 5,
    IO_INVALID_HANDLE = 6,
    IO_HOST_DEVICE_ERROR_BASE = 19, ///< plus the device error number, without the hook
    IO_GENERAL_FAILURE = 31,        ///< a host error with no closer meaning
    IO_DISK_FULL = 101,             ///< the host wrote fewer bytes than asked
    IO_NOT_BOUND = 102,             ///< open of a channel that was never bound
    IO_NOT_OPEN = 103,              ///< close of a channel that is not open
    IO_NOT_FOR_INPUT = 104,         ///< read from a channel not open for reading
    IO_NOT_FOR_OUTPUT = 105,        ///< write to a channel not open for writing
    IO_INVALID_NUMBER = 106,        ///< the token read is not a valid integer
    IO_DEVICE_ERROR_BASE = 150,     ///< plus the device error number, through the hook
    IO_DEVICE_ERROR_LAST = IO_DEVICE_ERROR_BASE + 31,
};

/// Device error numbers, as the device-error hook receives them (0..31).
enum DeviceError : uint16_t {
    DEVICE_WRITE_PROTECTED = 0,
    DEVICE_NOT_READY = 2,
    DEVICE_WRITE_FAULT = 10,
    DEVICE_READ_FAULT = 11,
    DEVICE_GENERAL_FAILURE = 12,
};

/// The code of device error `device_error` (its low 5 bits): 150 plus it while the
/// device-error hook is installed; without the hook, the host's plain error for the same
/// failure, 19 plus it.
constexpr uint16_t device_error_code(uint16_t device_error, bool device_hook_installed) {
    return static_cast<uint16_t>(
        (device_hook_installed ? IO_DEVICE_ERROR_BASE : IO_HOST_DEVICE_ERROR_BASE) +
        (device_error & 0x1F));
}

/// True for the codes with a meaning of the program's own (101..106 and the device errors
/// through the hook): a host error number among them would tell a script something else.
constexpr bool is_program_code(uint32_t code) {
    return (code >= IO_DISK_FULL && code <= IO_INVALID_NUMBER) ||
           (code >= IO_DEVICE_ERROR_BASE && code <= IO_DEVICE_ERROR_LAST);
}

/// Stores a nonzero result; zero leaves the word as it is.
inline void note_io_result(uint16_t result) {
    if (result != IO_OK) io_status = result;
}

} // namespace rt
