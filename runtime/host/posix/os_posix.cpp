// The host services on any Unix, through its C library: the same rules as the Linux host's
// own system calls, for the systems and processors that have no stubs of their own.
//
// Keyboard break is SIGINT. Its handler only records the break; the program's own flow takes
// it, where calling the termination sequence is safe: at the end of the request under way, or
// in place of one that would wait. The program opens its files non-blocking, so that no request
// on them can begin to wait: one that would wait answers EAGAIN at once, and the wait is made
// apart, with SIGINT blocked from the check of the break flag to a ppoll (pselect on macOS)
// that unblocks it as the wait begins. A break that lands anywhere on that path is seen by the
// check or ends the wait at once. Once the run is ending, a break only makes a request that
// waits on a FIFO, a pipe or a device give up; a request on a regular file is made in full,
// since it may be the termination writing pending output to "output.txt".
#include "runtime/host/errors/posix_errors.h"
#include "runtime/host/unix/unix_host.h"
#include "runtime/os_services.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/select.h>
#endif

// The wait of a request that would wait; the break-window test stops the program at its
// entry.
extern "C" bool square_wait_until_ready(int fd, short events);

namespace os {
namespace {

using rt::BreakEffect;
using rt::BreakMoment;
using rt::BreakRequest;
using rt::BreakTarget;
using unix_host::BreakCase;

unix_host::BreakRules breaks;
unix_host::FileHandles files;
bool device_hook_installed;
int last_error; // errno of the last failed request

extern "C" void on_sigint(int) {
    square_break_pending = 1;
}

// What a request that answered EAGAIN waits for: `events` on `fd`, or with fd -1 a short pause
// before it is tried again.
struct Readiness {
    int fd;
    short events;
};

constexpr Readiness NOTHING_TO_WAIT_FOR = {-1, 0};

// Runs one request (`call`, a C library call answering -1 with errno on failure), made again
// when a signal other than a break interrupts it or once what it would wait for is ready, and
// takes a keyboard break that arrived meanwhile. Answers the call's result, or -1 with
// last_error set.
template <typename Call>
long request(BreakCase kind, Readiness readiness, Call call) {
    for (;;) {
        const BreakEffect before = breaks.effect(kind, BreakMoment::before_start);
        if (before == BreakEffect::fails) {
            last_error = EINTR;
            return -1;
        }
        if (before == BreakEffect::ends_run && breaks.has_come()) {
            // Not started, for a break: taking it ends the run, unless the run is ending
            // already, when the table is asked again.
            breaks.take(last_error);
            continue;
        }
        const long result = call();
        const int error = result < 0 ? errno : 0;
        if (result < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            if (square_wait_until_ready(readiness.fd, readiness.events)) continue;
        } else if (result < 0 && error == EINTR) {
            if (!breaks.has_come()) continue;
        } else {
            breaks.take_once_made(kind, last_error);
            if (result < 0) last_error = error;
            return result;
        }
        if (!breaks.gives_up_waiting(kind, last_error)) continue;
        last_error = EINTR;
        return -1;
    }
}

uint16_t failure(Request kind) {
    return code_from_errno(last_error, kind, device_hook_installed);
}

bool query(int fd, struct stat& info, BreakCase kind) {
    return request(kind, NOTHING_TO_WAIT_FOR, [&] { return long{fstat(fd, &info)}; }) == 0;
}

// The files the program opens never take the descriptors 0-2 of the process's own handles: a
// report written to standard output must not land in a file, even when the process was started
// with that handle closed. A file opened for reading that lands there stays open in that place,
// where a write fails, so that no later open can land there: above all not that of
// "output.txt", which truncates the file as it opens, and could then fail to move it. The
// program uses a copy of it above them. A file opened for writing is moved and its place freed,
// since it must not receive the report. Answers the descriptor, or -1.
long above_process_handles(long fd, bool keep_in_place, BreakCase kind) {
    int placeholders[3];
    int count = 0;
    while (fd >= 0 && fd <= 2) {
        placeholders[count] = static_cast<int>(fd);
        ++count;
        fd = request(kind, NOTHING_TO_WAIT_FOR,
                     [&] { return long{fcntl(placeholders[count - 1], F_DUPFD, 0)}; });
    }
    for (int i = 0; i < count; ++i)
        if (fd < 0 || !keep_in_place) close(placeholders[i]);
    return fd;
}

// Ends an open that failed: nothing is held, so a break that came meanwhile is taken now.
uint16_t failed_open() {
    breaks.hold_opened(false);
    breaks.take(last_error);
    return failure(Request::open);
}

bool is_fifo(const char* name) {
    struct stat info;
    return stat(name, &info) == 0 && S_ISFIFO(info.st_mode);
}

// Opened non-blocking, a FIFO that no writer has opened yet reads as an empty file: the open
// waits for a writer's first bytes, or its close, as a blocking open would have waited for the
// writer.
long wait_for_writer(int fd) {
    return request({BreakRequest::open_input, BreakTarget::may_wait}, {fd, POLLIN}, [&] {
        pollfd ready = {fd, POLLIN, 0};
        const int result = poll(&ready, 1, 0);
        if (result == 0) errno = EAGAIN;
        return result == 0 ? -1L : long{result};
    });
}

} // namespace

uint16_t open_file(const char* name, OpenMode mode, Handle& handle) {
    const int slot = files.free_slot();
    if (slot < 0) {
        // Known before the request, so that no file is created or truncated for nothing.
        last_error = EMFILE;
        return failure(Request::open);
    }
    const bool reading = mode == OpenMode::read_existing;
    const int flags = O_NONBLOCK | O_NOCTTY | (reading ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC);
    // A break that ends a waiting open, or comes before it starts, is taken at once: nothing is
    // open. One that comes later waits until the caller holds the handle and can release it.
    const BreakCase opening = {reading ? BreakRequest::open_input : BreakRequest::create_output,
                               BreakTarget::may_wait};
    long fd = request(opening, NOTHING_TO_WAIT_FOR, [&] {
        const long opened = open(name, flags, 0666);
        // A FIFO with no reader yet: tried again after a pause, as a blocking open would wait.
        if (opened < 0 && errno == ENXIO && !reading && is_fifo(name)) errno = EAGAIN;
        return opened;
    });
    breaks.hold_opened(true);
    const BreakCase made = {opening.request, BreakTarget::regular_file};
    fd = above_process_handles(fd, reading, made);
    if (fd < 0) return failed_open();

    bool regular = false; // for output, the device query that follows tells
    struct stat info;
    if (reading && query(static_cast<int>(fd), info, made)) {
        // A directory opens for reading here, but is no file to read from.
        if (S_ISDIR(info.st_mode)) {
            close(static_cast<int>(fd));
            last_error = EISDIR;
            return failed_open();
        }
        // The wait for a writer is still the open's: a break gives it up.
        breaks.hold_opened(false);
        if (S_ISFIFO(info.st_mode) && wait_for_writer(static_cast<int>(fd)) < 0) {
            close(static_cast<int>(fd));
            return failed_open();
        }
        regular = S_ISREG(info.st_mode);
    }
    handle = files.attach(slot, fd, regular);
    breaks.hold_opened(false);
    return 0;
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    const int fd = static_cast<int>(files.descriptor(handle));
    const long n =
        request(files.reading(handle), {fd, POLLIN}, [&] { return long{read(fd, buffer, count)}; });
    if (n < 0) return failure(Request::read);
    got = static_cast<uint16_t>(n);
    return 0;
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    const int fd = static_cast<int>(files.descriptor(handle));
    const long n = request(files.writing(handle), {fd, POLLOUT},
                           [&] { return long{write(fd, bytes, count)}; });
    if (n < 0) return failure(Request::write);
    written = static_cast<uint16_t>(n);
    return 0;
}

uint16_t close_file(Handle handle) {
    const int fd = static_cast<int>(files.release(handle));
    // Not made again on EINTR: the descriptor is gone whatever close answered.
    const int result = close(fd);
    const int error = errno;
    breaks.take_once_made({BreakRequest::close, BreakTarget::regular_file}, last_error);
    if (result < 0 && error != EINTR) {
        last_error = error;
        return failure(Request::close);
    }
    return 0;
}

bool is_character_device(Handle handle) {
    struct stat info;
    if (!query(static_cast<int>(files.descriptor(handle)), info,
               {BreakRequest::query, BreakTarget::regular_file}))
        return false;
    files.note_regular(handle, S_ISREG(info.st_mode));
    return S_ISCHR(info.st_mode);
}

bool is_process_handle(Handle handle) {
    return handle < unix_host::FileHandles::FIRST_FILE_HANDLE;
}

void put_console_char(char c) {
    request({BreakRequest::report_write, files.target(1)}, {1, POLLOUT},
            [&] { return long{write(1, &c, 1)}; });
}

void install_hooks(BreakHook on_break) {
    breaks.forget();
    device_hook_installed = true;

    // No SA_RESTART: a waiting request must come back to take the break.
    struct sigaction take_break_action = {};
    take_break_action.sa_handler = on_sigint;
    sigemptyset(&take_break_action.sa_mask);
    struct sigaction inherited = {};
    sigaction(SIGINT, &take_break_action, &inherited);
    if ((inherited.sa_flags & SA_SIGINFO) == 0 && inherited.sa_handler == SIG_IGN) {
        // Whoever started the program asked for it to ignore breaks, as a background job of a
        // script or nohup does: leave it so, and forget a break that came in between.
        sigaction(SIGINT, &inherited, nullptr);
        breaks.forget();
    }
    breaks.install(on_break);

    // A write to a broken pipe or past the file-size limit fails like any other request
    // rather than killing the process, so the run still ends with its own report.
    struct sigaction ignore_action = {};
    ignore_action.sa_handler = SIG_IGN;
    sigemptyset(&ignore_action.sa_mask);
    sigaction(SIGPIPE, &ignore_action, nullptr);
    sigaction(SIGXFSZ, &ignore_action, nullptr);
}

// The break hook is taken away, but the handler stays until the exit, which puts back the
// settings of the next program anyway: a break after this point must neither end the process
// (the report would be cut and the run's exit status lost) nor be taken as a break.
void restore_hooks() {
    breaks.remove();
    device_hook_installed = false;
}

void exit_process(uint8_t status) {
    _exit(status);
}

} // namespace os

// Waits until a request may be made again; answers false for a break. SIGINT stays blocked
// from the check of the flag until the wait unblocks it, atomically, as it begins: a break at
// any moment before is seen by the check or ends the wait at once.
extern "C" [[gnu::noinline]] bool square_wait_until_ready(int fd, short events) {
    sigset_t breaks, previous;
    sigemptyset(&breaks);
    sigaddset(&breaks, SIGINT);
    sigprocmask(SIG_BLOCK, &breaks, &previous);
    if (square_break_pending == 0) {
        // With nothing to wait for, a pause; a ready descriptor, or any signal, ends the wait
        // early, and the request is tried again.
        timespec pause = {0, 10'000'000};
#if defined(__APPLE__)
        // macOS's poll fails on terminals and devices; its pselect does not.
        fd_set watched;
        FD_ZERO(&watched);
        const bool watch = fd >= 0 && fd < FD_SETSIZE;
        if (watch) FD_SET(fd, &watched);
        fd_set* wanted = watch ? &watched : nullptr;
        pselect(watch ? fd + 1 : 0, (events & POLLIN) != 0 ? wanted : nullptr,
                (events & POLLOUT) != 0 ? wanted : nullptr, nullptr, watch ? nullptr : &pause,
                &previous);
#else
        pollfd ready = {fd, events, 0};
        ppoll(&ready, fd >= 0 ? 1 : 0, fd >= 0 ? nullptr : &pause, &previous);
#endif
    }
    const bool broken = square_break_pending != 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return !broken;
}
