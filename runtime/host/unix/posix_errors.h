// How host error numbers become the program's I/O codes on a POSIX host.
#pragma once

#include <stdint.h>

namespace os {

/// The kind of request that failed; a few errors mean different things for each.
enum class Request : uint8_t { open, read, write, close };

/// Maps errno `error` from a failed `request`. Device-level failures come out as
/// rt::device_error_code has them; an error with no closer meaning, as general failure.
uint16_t code_from_errno(int error, Request request, bool device_hook_installed);

} // namespace os
