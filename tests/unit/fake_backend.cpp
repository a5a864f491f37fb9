// The fake that stands in for a Unix host's backend only (unix_host.h's backend calls), under
// the real Unix layer, as SQLite's test_vfs wraps the real VFS: the layer's own handles, its
// descriptors kept off 0-2, its directory refusal and its break gate all run over it. Its host
// errors are error numbers, which the layer maps; its descriptors are the lowest free ones, as
// a kernel gives them.
#include "fake_backend.h"
#include "error_table.h"
#include "fake_state.h"
#include "runtime/host/unix/unix_host.h"

#include <errno.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace fake {
namespace {

std::set<long> closed_at_start; // of the process's own descriptors
bool breaks_ignored;
std::vector<long> reads_on;

bool is_open(long fd) {
    return state.open.count(fd) != 0 || (fd >= 0 && fd <= 2 && closed_at_start.count(fd) == 0);
}

long lowest_free(long from) {
    long fd = from;
    while (is_open(fd))
        ++fd;
    return fd;
}

int error_of_fs(Fs result) {
    switch (result) {
    case Fs::ok:
        return 0;
    case Fs::not_found:
        return ENOENT;
    case Fs::is_directory:
        return EISDIR;
    case Fs::bad_handle:
        break;
    }
    return EBADF;
}

// The name that the tests' table of errors gives a request of `op`.
const char* request_name(Op op) {
    switch (op) {
    case Op::open:
    case Op::query:
        return "open";
    case Op::read:
        return "read";
    case Op::write:
    case Op::report:
        return "write";
    case Op::close:
        break;
    }
    return "close";
}

// A request as a backend makes it: given up by a break (-1, EINTR), failed with the error
// injected for it, or made by `make`, which answers -1 with the error in last_error or its
// result.
template <class Make>
long backend_request(Op op, rt::BreakCase kind, Make make) {
    uint16_t injected = 0;
    long result = -1;
    if (!fake::request(op, kind, injected, [&] { result = make(); })) {
        os::unix_host::last_error = EINTR;
        return -1;
    }
    if (injected != 0) os::unix_host::last_error = injected;
    return result;
}

} // namespace

// The host errors of the fault loop, one of each class, as the table of errors names them.
const char* const HOST_ERRORS[] = {"ENOENT", "ENOTDIR", "EMFILE", "EACCES", "EBADF",
                                   "EPIPE",  "ENOSPC",  "EROFS",  "ENXIO",  "EIO"};

const std::vector<uint16_t>& host_errors() {
    static const std::vector<uint16_t> errors = [] {
        std::vector<uint16_t> values;
        for (const char* name : HOST_ERRORS)
            values.push_back(static_cast<uint16_t>(error_table::errno_named(name)));
        return values;
    }();
    return errors;
}

uint16_t code_of(uint16_t error, Op op) {
    static const std::vector<error_table::Row> rows = error_table::rows_of("posix");
    for (const error_table::Row& row : rows)
        if (error_table::errno_named(row.error) == error &&
            error_table::applies_to(row, request_name(op)))
            return row.code;
    throw std::runtime_error("tests/cases/errors.cases has no posix row for error " +
                             std::to_string(error));
}

void backend::start_closed(int fd) {
    closed_at_start.insert(fd);
}

void backend::start_ignoring_breaks() {
    breaks_ignored = true;
}

std::vector<std::string> backend::descriptors() {
    std::set<long> open = {0, 1, 2};
    for (const long fd : closed_at_start)
        open.erase(fd);
    for (const auto& [fd, file] : state.open)
        open.insert(fd);
    std::vector<std::string> names;
    const char* standard[] = {"stdin", "stdout", "stderr"};
    for (const long fd : open)
        names.push_back(state.open.count(fd) != 0 ? state.open[fd].name : standard[fd]);
    return names;
}

std::vector<long> backend::read_descriptors() {
    return reads_on;
}

void reset_fake() {
    closed_at_start.clear();
    breaks_ignored = false;
    reads_on.clear();
    // The layer's own handles, as a process starts with none.
    os::unix_host::files = os::unix_host::FileHandles{};
}

} // namespace fake

namespace os::unix_host {

using fake::Op;
using fake::state;

long backend::open(const char* name, bool reading, BreakCase kind) {
    state.log.push_back(std::string("open ") + name);
    return fake::backend_request(Op::open, kind, [&]() -> long {
        const long fd = fake::lowest_free(0);
        // A directory opens for reading: the layer refuses it.
        const int error = fake::error_of_fs(fake::open_file(name, reading, true, fd));
        if (error == 0) return fd;
        last_error = error;
        return -1;
    });
}

long backend::duplicate_above_process_handles(long fd, BreakCase kind) {
    state.log.push_back("duplicate " + fake::name_of(fd));
    return fake::backend_request(Op::open, kind, [&]() -> long {
        const auto it = state.open.find(fd);
        if (it == state.open.end()) {
            last_error = EBADF;
            return -1;
        }
        const long copy = fake::lowest_free(3);
        state.open[copy] = it->second;
        return copy;
    });
}

bool backend::query(long fd, unsigned& mode, BreakCase request) {
    state.log.push_back("query " + fake::name_of(fd));
    return fake::backend_request(Op::query, request, [&]() -> long {
               if (!fake::is_open(fd)) {
                   last_error = EBADF;
                   return -1;
               }
               const auto it = state.open.find(fd);
               const fake::File* file =
                   it != state.open.end() ? &state.files[it->second.name] : nullptr;
               if (file != nullptr && file->directory)
                   mode = S_IFDIR | 0755;
               else if (fake::target_of(fd) == rt::BreakTarget::waitable)
                   mode = S_IFCHR | 0666;
               else
                   mode = S_IFREG | 0644;
               return 0;
           }) == 0;
}

long backend::read(long fd, uint8_t* buffer, uint16_t count, BreakCase kind) {
    state.log.push_back("read " + fake::name_of(fd) + " " + std::to_string(count));
    return fake::backend_request(Op::read, kind, [&]() -> long {
        uint16_t got = 0;
        if (!fake::is_open(fd)) {
            last_error = EBADF;
            return -1;
        }
        if (const int error = fake::error_of_fs(fake::read_file(fd, buffer, count, got))) {
            last_error = error;
            return -1;
        }
        if (state.open.count(fd) != 0) fake::reads_on.push_back(fd);
        return got;
    });
}

long backend::write(long fd, const uint8_t* bytes, uint16_t count, BreakCase kind) {
    const bool report = kind.request == rt::BreakRequest::report_write;
    state.log.push_back(report ? std::string("report ") + static_cast<char>(bytes[0])
                               : "write " + fake::name_of(fd) + " " + std::to_string(count));
    return fake::backend_request(report ? Op::report : Op::write, kind, [&]() -> long {
        if (!fake::is_open(fd)) {
            last_error = EBADF;
            return -1;
        }
        if (report && fd == 1 && state.open.count(1) == 0) {
            fake::put_report(static_cast<char>(bytes[0]));
            return 1;
        }
        uint16_t written = 0;
        if (const int error = fake::error_of_fs(fake::write_file(fd, bytes, count, written))) {
            last_error = error;
            return -1;
        }
        return written;
    });
}

// One try, whatever it answers: the descriptor is gone.
int backend::close(long fd) {
    state.log.push_back("close " + fake::name_of(fd));
    const bool known = fake::is_open(fd);
    state.open.erase(fd);
    if (fd >= 0 && fd <= 2) fake::closed_at_start.insert(fd);
    uint16_t error = 0;
    fake::request(Op::close, {rt::BreakRequest::close, rt::BreakTarget::regular_file}, error,
                  [] {});
    if (error != 0) return error;
    return known ? 0 : EBADF;
}

bool backend::catch_breaks() {
    if (!fake::breaks_ignored) return true;
    square_break_pending = 1; // came while the handler was in
    return false;
}

void backend::ignore_signal(int) {}

void backend::exit(uint8_t status) {
    fake::end_run(status);
}

} // namespace os::unix_host
