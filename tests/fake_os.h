// An in-memory host for unit tests: files, the two standard handles, and a fault injector
// that can fail any request once or from then on, accept fewer bytes than written, or
// deliver a keyboard break at the start of a request.
#pragma once

#include "runtime/os_services.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fake {

enum class Op { open, read, write, close, query };

/// Empty file system, empty standard input, no faults, no log, hooks not installed.
void reset();

void set_file(const std::string& name, const std::string& bytes);
std::optional<std::string> file(const std::string& name);
void make_directory(const std::string& name);
void set_standard_input(const std::string& bytes);
/// Marks handle 1, or a named file, as a character device.
void set_character_device(const std::string& name_or_stdout);

/// Lets every read answer at most `bytes` bytes, to put buffer edges anywhere.
void set_read_chunk(uint16_t bytes);

/// Fails the nth request of `op` (counted from 1) with `code`; `persistent` fails every
/// later one too. A failed write writes nothing, a failed open opens nothing.
void fail(Op op, int nth, uint16_t code, bool persistent = false);
/// Lets the nth write accept only `accepted` bytes.
void short_write(int nth, uint16_t accepted);
/// Calls the break hook at the start of the nth request of `op`.
void break_at(Op op, int nth);

/// The same, counting every request of the run alike (opens, reads, writes, closes and
/// queries), from 1: fails request `nth` (and every later one when `persistent`); lets it, if
/// a write, accept one byte fewer than asked; calls the break hook in place of it (at its
/// start) or at its end, once it is done.
void fail_request(int nth, uint16_t code, bool persistent);
void short_write_request(int nth);
enum class BreakAt { start, end };
void break_at_request(int nth, BreakAt when);
/// True once a fault, a short write or a break of the calls above has been applied.
bool fault_hit();

/// Bytes written to handle 1, and the characters of put_console_char.
std::string standard_output();
std::string console();
/// One line per request made, e.g. "open input.txt", "read 5 128", "write 6 3", "close 6".
const std::vector<std::string>& log();
std::vector<std::string> handles_left_open();
bool hooks_installed();
/// True if any console character was written while the hooks were still installed.
bool console_written_with_hooks();

/// Runs `body`; answers the exit status if it ended the process, or -1 if it returned.
int run(const std::function<void()>& body);

} // namespace fake
