// How host error numbers become the program's I/O codes on a POSIX host.
#pragma once

#include <stdint.h>

namespace os {

/// The kind of request that failed; a few errors mean different things for each.
enum class Request : uint8_t { open, read, write, close };

/// The code for any host error that has no closer meaning: DOS's "general failure".
inline constexpr uint16_t FALLBACK_CODE = 31;

/// Maps errno `error` from a failed `request`. While the device-error hook is installed,
/// device-level failures come out as 150 plus the device error number; without it, as the
/// host's plain error for the same failure (19 plus that number).
uint16_t code_from_errno(int error, Request request, bool device_hook_installed);

} // namespace os
