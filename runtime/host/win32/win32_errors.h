// How Win32 error numbers become the program's I/O codes. Win32 kept the original host's
// file error numbers, so most pass through as they are.
#pragma once

#include <stdint.h>

namespace os {

/// Maps a GetLastError() value. While the device-error hook is installed, device-level
/// failures (write-protected, not ready, read and write faults, ...) come out as 150 plus
/// the device error number; without it they pass through. Disk full is 101.
uint16_t code_from_win32(uint32_t error, bool device_hook_installed);

} // namespace os
