// The host services on Linux and other POSIX systems.
//
// Keyboard break is SIGINT. Its handler only records the break; the program's own flow takes
// it, where calling the termination sequence is safe: at the end of the request under way, or
// at once for a request that may wait without end (an open, which waits for the other end of
// a FIFO, and reads and writes on anything but a regular file). The handler leaves such a
// request by a jump, so a break that lands just before the request starts waiting is not lost.
#include "runtime/os_services.h"
#include "runtime/posix_errors.h"

#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

volatile sig_atomic_t break_pending; // a SIGINT arrived and has not been taken yet
volatile sig_atomic_t in_request;    // the flow may wait in a request the handler may leave
sigjmp_buf request_exit;             // where the handler leaves it to
BreakHook break_hook;                // set while the hooks are installed
bool device_hook_installed;
struct sigaction saved_break_action;
uint64_t regular_files; // bit n: handle n is a regular file, whose requests never wait long

extern "C" void on_sigint(int) {
    break_pending = 1;
    if (in_request) {
        in_request = 0;
        siglongjmp(request_exit, 1);
    }
}

void unblock_sigint() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void take_break() {
    if (!break_pending || break_hook == nullptr) return;
    break_pending = 0;
    const int saved_errno = errno;
    break_hook(); // returns only once the run is already ending
    errno = saved_errno;
}

// A request given up for a break: whatever it was doing is lost.
long abandoned() {
    take_break();
    errno = EINTR;
    return -1;
}

bool may_wait(Handle handle) {
    return handle >= 64 || (regular_files >> handle & 1) == 0;
}

void note_file_kind(long fd, const struct stat& info) {
    if (fd >= 64) return;
    const uint64_t bit = uint64_t{1} << fd;
    regular_files = S_ISREG(info.st_mode) ? regular_files | bit : regular_files & ~bit;
}

// Runs one system call, retrying it when a signal interrupts it, and takes a keyboard break
// that arrived meanwhile. Answers the call's result, or -1 with errno set.
template <class Call>
long request(bool can_wait, Call call) {
    long result;
    if (!can_wait) {
        while ((result = call()) < 0 && errno == EINTR) {
            if (break_pending) return abandoned();
        }
    } else {
        if (sigsetjmp(request_exit, 0) != 0) {
            // Left by the handler, which ran with SIGINT blocked; the mask was not saved.
            unblock_sigint();
            return abandoned();
        }
        in_request = 1;
        do {
            // A break that came before the call would otherwise leave it waiting for ever.
            if (break_pending) {
                in_request = 0;
                return abandoned();
            }
        } while ((result = call()) < 0 && errno == EINTR);
        in_request = 0;
    }
    take_break();
    return result;
}

uint16_t failure(Request kind) {
    return code_from_errno(errno, kind, device_hook_installed);
}

// Files the program opens never take the numbers of the process's own handles: a report
// written to standard output must not land in a file, even when the process was started
// with that handle closed.
long move_above_process_handles(long fd) {
    if (fd > 2) return fd;
    const long moved =
        request(false, [fd] { return long{fcntl(static_cast<int>(fd), F_DUPFD, 3)}; });
    const int saved_errno = errno;
    ::close(static_cast<int>(fd));
    errno = saved_errno;
    return moved;
}

} // namespace

uint16_t open_file(const char* name, OpenMode mode, Handle& handle) {
    const bool reading = mode == OpenMode::read_existing;
    const int flags = reading ? O_RDONLY | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY;
    long fd = request(true, [=] { return long{::open(name, flags, 0666)}; });
    if (fd >= 0) fd = move_above_process_handles(fd);
    if (fd < 0) return failure(Request::open);

    regular_files &= fd < 64 ? ~(uint64_t{1} << fd) : ~uint64_t{0};
    if (reading) {
        // A directory opens for reading here, but is no file to read from.
        struct stat info;
        if (request(false, [&] { return long{fstat(static_cast<int>(fd), &info)}; }) == 0) {
            note_file_kind(fd, info);
            if (S_ISDIR(info.st_mode)) {
                ::close(static_cast<int>(fd));
                errno = EISDIR;
                return failure(Request::open);
            }
        }
    }
    if (fd > 0xFFFF) {
        ::close(static_cast<int>(fd));
        errno = EMFILE;
        return failure(Request::open);
    }
    handle = static_cast<Handle>(fd);
    return 0;
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    const long n = request(may_wait(handle), [=] { return long{::read(handle, buffer, count)}; });
    if (n < 0) return failure(Request::read);
    got = static_cast<uint16_t>(n);
    return 0;
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    const long n = request(may_wait(handle), [=] { return long{::write(handle, bytes, count)}; });
    if (n < 0) return failure(Request::write);
    written = static_cast<uint16_t>(n);
    return 0;
}

uint16_t close_file(Handle handle) {
    if (handle < 64) regular_files &= ~(uint64_t{1} << handle);
    // Not retried on EINTR: the descriptor is gone whatever close answered.
    const int result = ::close(handle);
    const int saved_errno = errno;
    take_break();
    if (result != 0 && saved_errno != EINTR)
        return code_from_errno(saved_errno, Request::close, device_hook_installed);
    return 0;
}

bool is_character_device(Handle handle) {
    struct stat info;
    if (request(false, [&] { return long{fstat(handle, &info)}; }) != 0) return false;
    note_file_kind(handle, info);
    return S_ISCHR(info.st_mode);
}

bool is_process_handle(Handle handle) {
    return handle <= 2;
}

void put_console_char(char c) {
    while (::write(1, &c, 1) < 0 && errno == EINTR) {
    }
}

void install_hooks(BreakHook on_break) {
    break_pending = 0;
    break_hook = on_break;
    device_hook_installed = true;

    struct sigaction action = {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read must come back to take the break
    sigaction(SIGINT, &action, &saved_break_action);

    // A write to a broken pipe or past the file-size limit fails like any other request
    // rather than killing the process, so the run still ends with its own report.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void restore_hooks() {
    sigaction(SIGINT, &saved_break_action, nullptr);
    break_hook = nullptr;
    device_hook_installed = false;
}

void exit_process(uint8_t status) {
    _exit(status);
}

} // namespace os
