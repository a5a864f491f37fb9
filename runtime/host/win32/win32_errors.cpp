#include "runtime/host/win32/win32_errors.h"

#include "runtime/io_status.h"

namespace os {
namespace {

// Win32 error numbers used here, by value, so that the table builds on any host. Win32 kept
// the original host's numbers: ERROR_WRITE_PROTECT is device error 0, and 20..34 follow.
constexpr uint32_t ERROR_WRITE_PROTECT = rt::IO_HOST_DEVICE_ERROR_BASE;
constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t ERROR_LOCK_VIOLATION = 33;
constexpr uint32_t ERROR_WRONG_DISK = 34; // device error 15
constexpr uint32_t ERROR_HANDLE_DISK_FULL = 39;
constexpr uint32_t ERROR_DISK_FULL = 112;
constexpr uint32_t ERROR_BAD_PATHNAME = 161;
constexpr uint32_t ERROR_DIRECTORY = 267;
constexpr uint32_t ERROR_IO_DEVICE = 1117;
constexpr uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;

// The device error number behind a device-level failure, or -1.
int device_error(uint32_t error) {
    if (error >= ERROR_WRITE_PROTECT && error <= ERROR_WRONG_DISK &&
        error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
        return static_cast<int>(error - ERROR_WRITE_PROTECT);
    if (error == ERROR_DEVICE_NOT_CONNECTED) return rt::DEVICE_NOT_READY;
    if (error == ERROR_IO_DEVICE) return rt::DEVICE_GENERAL_FAILURE;
    return -1;
}

} // namespace

uint16_t code_from_win32(uint32_t error, bool device_hook_installed) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return rt::IO_DISK_FULL;
    if (const int device = device_error(error); device >= 0)
        return rt::device_error_code(static_cast<uint16_t>(device), device_hook_installed);
    if (error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY) return rt::IO_PATH_NOT_FOUND;
    // Only the low 8 bits reach the exit status: a larger number, or one that the program
    // uses for a meaning of its own, would tell a script something else.
    if (error == 0 || error > 255 || rt::is_program_code(error)) return rt::IO_GENERAL_FAILURE;
    return static_cast<uint16_t>(error);
}

} // namespace os
