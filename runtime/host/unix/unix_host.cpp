// The services of the seam on any Unix, built on the calls each backend makes its own way:
// the program's handles and what it opens them on, the device query, and the hooks.
#include "runtime/host/unix/unix_host.h"

#include "runtime/host/unix/posix_errors.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>

namespace os {
namespace unix_host {

FileHandles files;
int last_error;

namespace {

using rt::BreakRequest;
using rt::BreakTarget;
namespace gate = rt::break_gate;

bool device_hook_installed;

uint16_t failure(Request kind) {
    return code_from_errno(last_error, kind, device_hook_installed);
}

// The files the program opens never take the descriptors 0-2 of the process's own handles: a
// report written to standard output must not land in a file, even when the process was started
// with that handle closed. A file opened for reading that lands there stays open in that place,
// where a write fails, so that no later open can land there: above all not that of
// "output.txt", which truncates the file as it opens, and could then fail to move it. The
// program uses a copy of it above them. A file opened for writing is moved and its place freed,
// since it must not receive the report. Answers the descriptor, or -1.
long above_process_handles(long fd, bool keep_in_place, BreakCase kind) {
    long placeholders[3];
    int count = 0;
    while (fd >= 0 && fd <= 2) {
        placeholders[count++] = fd;
        fd = backend::duplicate_above_process_handles(fd, kind);
    }
    for (int i = 0; i < count; ++i)
        if (fd < 0 || !keep_in_place) backend::close(placeholders[i]);
    return fd;
}

// Ends an open that failed: nothing is held, so a break that came meanwhile is taken now.
uint16_t failed_open() {
    gate::open_ended(false);
    return failure(Request::open);
}

} // namespace
} // namespace unix_host

using namespace unix_host;

uint16_t open_file(const char* name, OpenMode mode, Handle& handle) {
    const int slot = files.free_slot();
    if (slot < 0) {
        // Known before the request, so that no file is created or truncated for nothing.
        last_error = EMFILE;
        return failure(Request::open);
    }
    const bool reading = mode == OpenMode::read_existing;
    // A break that ends a waiting open, or comes before it starts, is taken at once: nothing is
    // open. One that comes later waits until the caller holds the handle and can release it:
    // the requests until then belong to the open.
    const BreakCase opening = {reading ? BreakRequest::open_input : BreakRequest::create_output,
                               BreakTarget::waitable};
    long fd = backend::open(name, reading, opening);
    const BreakCase made = {opening.request, BreakTarget::regular_file};
    fd = above_process_handles(fd, reading, made);
    if (fd < 0) return failed_open();

    bool regular = false; // for output, the device query that follows tells
    unsigned type;
    if (reading && backend::query(fd, type, made)) {
        // A directory opens for reading here, but is no file to read from.
        if (S_ISDIR(type)) {
            backend::close(fd);
            last_error = EISDIR;
            return failed_open();
        }
        regular = S_ISREG(type);
    }
    handle = files.attach(slot, fd, regular);
    gate::open_ended(true);
    return 0;
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    const long n = backend::read(files.descriptor(handle), buffer, count, files.reading(handle));
    if (n < 0) return failure(Request::read);
    got = static_cast<uint16_t>(n);
    return 0;
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    const long n = backend::write(files.descriptor(handle), bytes, count, files.writing(handle));
    if (n < 0) return failure(Request::write);
    written = static_cast<uint16_t>(n);
    return 0;
}

uint16_t close_file(Handle handle) {
    const long fd = files.release(handle);
    // Not made again on EINTR: the descriptor is gone whatever close answered.
    const int error = backend::close(fd);
    if (error != 0 && error != EINTR) {
        last_error = error;
        return failure(Request::close);
    }
    return 0;
}

bool is_character_device(Handle handle) {
    unsigned mode;
    if (!backend::query(files.descriptor(handle), mode,
                        {BreakRequest::device_query, BreakTarget::regular_file}))
        return false;
    files.note_regular(handle, S_ISREG(mode));
    return S_ISCHR(mode);
}

bool is_process_handle(Handle handle) {
    return handle < FileHandles::FIRST_FILE_HANDLE;
}

bool put_report_char(char c) {
    const auto byte = static_cast<uint8_t>(c);
    return backend::write(1, &byte, 1, {BreakRequest::report_write, files.target(1)}) == 1;
}

void install_hooks(BreakHook on_break) {
    device_hook_installed = true;
    // Whoever started the program asked for it to ignore breaks, as a background job of a
    // script does: it is left so, and a break that came in between is forgotten.
    if (!backend::catch_breaks()) gate::forget();
    gate::install(on_break);

    // A write to a broken pipe or past the file-size limit fails like any other request
    // rather than killing the process, so the run still ends with its own report.
    backend::ignore_signal(SIGPIPE);
    backend::ignore_signal(SIGXFSZ);
}

#if defined(SQUARE_COVERAGE)
extern "C" void __gcov_dump();
#endif

void exit_process(uint8_t status) {
#if defined(SQUARE_COVERAGE)
    // A build that measures writes its counts: the exit runs no handlers. A break's handler
    // running while they are written would count into them half-written.
    backend::ignore_signal(SIGINT);
    __gcov_dump();
#endif
    backend::exit(status);
}

// The break hook is taken away, but the handler stays until the exit, which puts back the
// settings of the next program anyway: a break after this point must neither end the process
// (the report would be cut and the run's exit status lost) nor be taken as a break.
void restore_hooks() {
    gate::remove();
    device_hook_installed = false;
}

} // namespace os
