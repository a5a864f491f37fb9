// The one seam between the program and its host.
//
// Everything the program asks of the operating system goes through these functions, and
// exactly one backend implements them per build (chosen when linking): the one of the host's
// folder in runtime/host, or a fake in the unit tests. Every request answers with the program's own
// error code (0 for success, otherwise a code of the I/O status table); host error numbers never
// cross this seam.
#pragma once

#include <stdint.h>

namespace os {

/// A host file handle as the program sees it: 0 is standard input, 1 standard output.
using Handle = uint16_t;

/// What an open request asks for.
enum class OpenMode : uint8_t {
    read_existing,   ///< open an existing file for reading only
    create_truncate, ///< create the file, or truncate it if it exists, with normal attributes
};

/// Opens `name` (NUL-terminated, not empty); on success stores the new handle.
uint16_t open_file(const char* name, OpenMode mode, Handle& handle);

/// Reads up to `count` bytes; `got` is 0 at the end of the file.
uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got);

/// Writes `count` bytes in one request; `written` may come back smaller than `count`.
uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written);

/// Releases a handle the program opened.
uint16_t close_file(Handle handle);

/// True when the handle is a character device (a terminal, for example). A failed query
/// answers false.
bool is_character_device(Handle handle);

/// True for the handles that belong to the process itself and that a channel never closes.
bool is_process_handle(Handle handle);

/// Writes one character of the report to the process's standard output (which may be a file);
/// false when it was not written.
bool put_report_char(char c);

/// Called by the break gate (runtime/break_gate.h), from the program's own flow, when a
/// keyboard break has arrived: at the end of the request under way, or in place of a request
/// that was waiting for data or had not begun. A break at the end of an open that succeeded is
/// taken at the start of the next request, once the caller holds the new handle and can
/// release it. The hook does not return while the run is going on; once the run is ending it
/// returns, and a request it was taken in place of fails.
using BreakHook = void (*)();

/// Saves the host's keyboard-break and device-error settings and installs the program's.
void install_hooks(BreakHook on_break);

/// Puts back what install_hooks saved.
void restore_hooks();

/// Ends the process with the given exit status.
[[noreturn]] void exit_process(uint8_t status);

} // namespace os
