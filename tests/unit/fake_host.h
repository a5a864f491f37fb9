// An in-memory host for unit tests: files, the standard handles, and one fault injector, a
// list of faults in SQLite's shape: any request failed once or from then on, a write that
// accepts fewer bytes than asked, a keyboard break at any moment of a request.
//
// Two fakes have this interface. fake_os.cpp stands in for the whole seam (os_services.h);
// fake_backend.cpp stands in for a Unix host's backend only, under the real Unix layer
// (unix_host.cpp), as SQLite's test_vfs wraps the real VFS. A test linked with either sees the
// same files, log and faults; only the host errors differ: the program's own codes on the
// seam, error numbers under the Unix layer, which maps them.
#pragma once

#include "runtime/os_services.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fake {

enum class Op { open, read, write, close, query, report };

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

/// What an injected fault does to the request it meets.
enum class Happens {
    fails,               ///< it fails with host error `code`: a failed write writes nothing,
                         ///< a failed open opens nothing
    short_write,         ///< a write accepts `code` bytes, or one fewer than asked (ONE_FEWER)
    break_before_start,  ///< a keyboard break comes before it starts
    break_while_waiting, ///< a keyboard break comes while it waits
    break_once_made,     ///< a keyboard break comes once it is done
};
/// A break meets the request at the break gate as it would on any host, for the request and its
/// file (the fake's files are regular files, unless marked as character devices).

inline constexpr uint16_t ONE_FEWER = 0xFFFF;

/// One fault: the nth request of `op`, or of the run when `op` is empty (opens, reads,
/// writes, closes, queries and the report's characters counted alike, from 1), meets `what`; a
/// failure that `persistent` fails every later such request too.
struct Fault {
    std::optional<Op> op = std::nullopt;
    int nth = 0;
    Happens what = Happens::fails;
    uint16_t code = 0;
    bool persistent = false;
};
void inject(const Fault& fault);
/// True once an injected fault has met its request.
bool fault_hit();

/// The host errors that a fault loop fails requests with: one of each class of the program's
/// codes.
const std::vector<uint16_t>& host_errors();
/// The program's code for host error `error` failing a request of `op`.
uint16_t code_of(uint16_t error, Op op);

/// Bytes written to handle 1, and the characters of the report (put_report_char).
std::string standard_output();
std::string console();
/// One line per request made, naming the handle by its file ("stdin" and "stdout" for the
/// process's own): "open input.txt", "read input.txt 128", "write stdout 3", "close out.txt",
/// "query output.txt", "report R".
const std::vector<std::string>& log();
std::vector<std::string> handles_left_open();
bool hooks_installed();
/// True if any console character was written while the hooks were still installed.
bool console_written_with_hooks();

/// Runs `body`; answers the exit status if it ended the process, or -1 if it returned.
int run(const std::function<void()>& body);

} // namespace fake
