// The host services on Linux, made as system calls of the program's own, so that no hosted
// library has to start up or run: the release program links nothing else. What differs
// between processors (the system-call instruction, the break-aware call, the entry, the
// signal context) is in the processor's folder beside this file.
//
// Keyboard break is SIGINT. Its handler only records the break; the program's own flow takes
// it, where calling the termination sequence is safe: at the end of the request under way, or
// in place of one that waits. While the run goes on, every request is made by
// square_waitable_syscall (the processor's syscall.S): a break that lands before its system
// call has started is seen by the handler, which moves the flow to the path that gives the
// request up, so that no request, not even a read of a network file that waits until
// interrupted, can begin to wait after the first break. Once the run is ending, a break only makes
// a request that waits on a FIFO, a pipe or a device give up; a request on a regular file is made
// in full, since it may be the termination writing pending output to "output.txt".
#include "runtime/host/errors/posix_errors.h"
#include "runtime/host/unix/unix_host.h"
#include "runtime/os_services.h"

#include "linux_arch.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/syscall.h>

extern "C" {
long square_waitable_syscall(long number, long a, long b, long c, long d);
extern const char square_waitable_begin[], square_waitable_call[], square_waitable_abandon[];
}

namespace os {
namespace {

using arch::KernelSigaction;
using arch::system_call;
using rt::BreakEffect;
using rt::BreakMoment;
using rt::BreakRequest;
using rt::BreakTarget;
using unix_host::BreakCase;

unix_host::BreakRules breaks;
unix_host::FileHandles files;
bool device_hook_installed;
int last_error; // errno of the last failed request

extern "C" void on_sigint(int, siginfo_t*, void* context) {
    square_break_pending = 1;
    auto& at = arch::interrupted_pc(context);
    const auto address = reinterpret_cast<const char*>(at);
    if (address >= square_waitable_begin && address <= square_waitable_call)
        at = reinterpret_cast<decltype(+at)>(square_waitable_abandon);
}

long set_signal(int signal, const KernelSigaction* action, KernelSigaction* saved) {
    return system_call(SYS_rt_sigaction, signal, reinterpret_cast<long>(action),
                       reinterpret_cast<long>(saved), sizeof(unsigned long));
}

// Runs one system call, made again when a signal other than a break interrupts it, and takes
// a keyboard break that arrived meanwhile. Answers the call's result, or -1 with last_error
// set. Inlined at each request, where most of it folds away: that costs fewer instructions per
// run than a call, and no more code.
[[gnu::always_inline]] inline long request(BreakCase kind, long number, long a, long b, long c,
                                           long d = 0) {
    for (;;) {
        const BreakEffect before = breaks.effect(kind, BreakMoment::before_start);
        if (before == BreakEffect::fails) {
            last_error = EINTR;
            return -1;
        }
        const long result = before == BreakEffect::ends_run
                                ? square_waitable_syscall(number, a, b, c, d)
                                : system_call(number, a, b, c, d);
        if (result == -ECANCELED) {
            // Not started, for a break: taking it ends the run, unless the run is ending
            // already, when the table is asked again.
            breaks.take(last_error);
            continue;
        }
        if (result == -EINTR) {
            if (!breaks.has_come() || !breaks.gives_up_waiting(kind, last_error)) continue;
            last_error = EINTR;
            return -1;
        }
        breaks.take_once_made(kind, last_error);
        if (result < 0 && result > -4096) {
            last_error = static_cast<int>(-result);
            return -1;
        }
        return result;
    }
}

uint16_t failure(Request kind) {
    return code_from_errno(last_error, kind, device_hook_installed);
}

bool query(long fd, arch::KernelStat& info, BreakCase kind) {
    return request(kind, SYS_fstat, fd, reinterpret_cast<long>(&info), 0) == 0;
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
        fd = request(kind, SYS_fcntl, fd, F_DUPFD, 0);
    }
    for (int i = 0; i < count; ++i)
        if (fd < 0 || !keep_in_place) system_call(SYS_close, placeholders[i]);
    return fd;
}

// Ends an open that failed: nothing is held, so a break that came meanwhile is taken now.
uint16_t failed_open() {
    breaks.hold_opened(false);
    breaks.take(last_error);
    return failure(Request::open);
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
    const long flags = reading ? O_RDONLY | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY;
    // A break that ends a waiting open, or comes before it starts, is taken at once: nothing is
    // open. One that comes later waits until the caller holds the handle and can release it.
    const BreakCase opening = {reading ? BreakRequest::open_input : BreakRequest::create_output,
                               BreakTarget::may_wait};
    long fd = request(opening, SYS_openat, AT_FDCWD, reinterpret_cast<long>(name), flags, 0666);
    breaks.hold_opened(true);
    const BreakCase made = {opening.request, BreakTarget::regular_file};
    fd = above_process_handles(fd, reading, made);
    if (fd < 0) return failed_open();

    bool regular = false; // for output, the device query that follows tells
    arch::KernelStat info;
    if (reading && query(fd, info, made)) {
        // A directory opens for reading here, but is no file to read from.
        if (S_ISDIR(info.mode)) {
            system_call(SYS_close, fd);
            last_error = EISDIR;
            return failed_open();
        }
        regular = S_ISREG(info.mode);
    }
    handle = files.attach(slot, fd, regular);
    breaks.hold_opened(false);
    return 0;
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    const long n = request(files.reading(handle), SYS_read, files.descriptor(handle),
                           reinterpret_cast<long>(buffer), count);
    if (n < 0) return failure(Request::read);
    got = static_cast<uint16_t>(n);
    return 0;
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    const long n = request(files.writing(handle), SYS_write, files.descriptor(handle),
                           reinterpret_cast<long>(bytes), count);
    if (n < 0) return failure(Request::write);
    written = static_cast<uint16_t>(n);
    return 0;
}

uint16_t close_file(Handle handle) {
    const long fd = files.release(handle);
    // Not made again on EINTR: the descriptor is gone whatever close answered.
    const long result = system_call(SYS_close, fd);
    breaks.take_once_made({BreakRequest::close, BreakTarget::regular_file}, last_error);
    if (result < 0 && result != -EINTR) {
        last_error = static_cast<int>(-result);
        return failure(Request::close);
    }
    return 0;
}

bool is_character_device(Handle handle) {
    arch::KernelStat info;
    if (!query(files.descriptor(handle), info, {BreakRequest::query, BreakTarget::regular_file}))
        return false;
    files.note_regular(handle, S_ISREG(info.mode));
    return S_ISCHR(info.mode);
}

bool is_process_handle(Handle handle) {
    return handle < unix_host::FileHandles::FIRST_FILE_HANDLE;
}

void put_console_char(char c) {
    request({BreakRequest::report_write, files.target(1)}, SYS_write, 1, reinterpret_cast<long>(&c),
            1);
}

void install_hooks(BreakHook on_break) {
    breaks.forget();
    device_hook_installed = true;

    // No SA_RESTART: a waiting read must come back to take the break.
    const KernelSigaction take_break_action =
        arch::signal_action(reinterpret_cast<unsigned long>(on_sigint), SA_SIGINFO);
    KernelSigaction inherited = {};
    set_signal(SIGINT, &take_break_action, &inherited);
    if (inherited.handler == reinterpret_cast<unsigned long>(SIG_IGN)) {
        // Whoever started the program asked for it to ignore breaks, as a background job of a
        // script or nohup does: leave it so, and forget a break that came in between.
        set_signal(SIGINT, &inherited, nullptr);
        breaks.forget();
    }
    breaks.install(on_break);

    // A write to a broken pipe or past the file-size limit fails like any other request
    // rather than killing the process, so the run still ends with its own report.
    const KernelSigaction ignore_action =
        arch::signal_action(reinterpret_cast<unsigned long>(SIG_IGN), 0);
    set_signal(SIGPIPE, &ignore_action, nullptr);
    set_signal(SIGXFSZ, &ignore_action, nullptr);
}

// The break hook is taken away, but the handler stays until the exit, which puts back the
// settings of the next program anyway: a break after this point must neither end the process
// (the report would be cut and the run's exit status lost) nor be taken as a break.
void restore_hooks() {
    breaks.remove();
    device_hook_installed = false;
}

void exit_process(uint8_t status) {
    for (;;)
        system_call(SYS_exit_group, status);
}

} // namespace os
