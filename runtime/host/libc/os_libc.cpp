// The Unix backend on any Unix, through its C library: the requests of the shared Unix layer
// for the systems and processors that have no stubs of their own.
//
// Keyboard break is SIGINT. Its handler only records the break; the program's own flow takes
// it at the break gate (runtime/break_gate.h), where calling the termination sequence is safe:
// at the end of the request under way, or in place of one that it gives up. The program's
// files are made non-blocking once open, so that no request on them can begin to wait: one
// that would wait answers EAGAIN at once, and the wait is made apart, with SIGINT blocked from
// the check of the break flag to a ppoll (pselect on macOS) that unblocks it as the wait
// begins. A break that lands anywhere on that path is seen by the check or ends the wait at
// once; one that lands as an open begins or waits leaves the open.
#include "runtime/host/unix/unix_host.h"
#include "runtime/os_services.h"
#include "runtime/request_loop.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/select.h>
#endif

// The wait of a request that would wait, and an open, which a break leaves (a FIFO's waits for
// its other end); the break-window test stops the program at their entries.
extern "C" bool square_wait_until_ready(int fd, short events);
extern "C" long square_open_given_up_by_break(const char* name, int flags);

namespace {
sigjmp_buf open_given_up;      // where a break leaves an open
volatile sig_atomic_t opening; // an open may be under way: leave it
} // namespace

namespace os {
namespace unix_host {
namespace {

using rt::break_gate::Start;
namespace gate = rt::break_gate;

// A break while an open is under way leaves it, whether it was about to begin or waits for a
// FIFO's other end: the open is given up, and no file is created or truncated by a run already
// broken off. One that lands as the open returns leaves a descriptor behind, which the exit
// releases, and the file opened as a made open leaves it.
extern "C" void on_sigint(int) {
    square_break_pending = 1;
    if (opening != 0) siglongjmp(open_given_up, 1);
}

// What a request that answered EAGAIN waits for: `events` on `fd`, or with fd -1 a short pause
// before it is tried again.
struct Readiness {
    int fd;
    short events;
};

constexpr Readiness NOTHING_TO_WAIT_FOR = {-1, 0};

// One request (`call`, a C library call answering -1 with errno on failure) as the request loop
// (runtime/request_loop.h) makes it. On a descriptor that the program leaves blocking (the
// process's own, standard output for the report), a break-aware request first waits apart
// until it is ready: a break that came just before its system call would be kept waiting in
// it until the descriptor was ready anyway.
template <typename Call>
struct LibraryCall {
    Call call;
    Readiness readiness;
    bool blocking; // the descriptor blocks: what is break-aware waits apart first
    long result;
    int error;

    rt::Tried try_once(Start start) {
        if (start != Start::plain && gate::break_has_come()) return rt::Tried::not_started;
        if (start != Start::plain && blocking &&
            !square_wait_until_ready(readiness.fd, readiness.events))
            return rt::Tried::interrupted;
        result = call();
        error = result < 0 ? errno : 0;
        if (result < 0 && (error == EAGAIN || error == EWOULDBLOCK)) return rt::Tried::would_wait;
        if (result < 0 && error == EINTR) return rt::Tried::interrupted;
        return rt::Tried::made;
    }

    // A break ends the wait as it ends a request that waits.
    rt::Waited wait_once(Start) {
        return square_wait_until_ready(readiness.fd, readiness.events) ? rt::Waited::ready
                                                                       : rt::Waited::interrupted;
    }

    bool ready_now() {
        if (readiness.fd < 0) return true;
        pollfd ready = {readiness.fd, readiness.events, 0};
        return poll(&ready, 1, 0) != 0;
    }
};

// Runs one request through the request loop. Answers the call's result, or -1 with last_error
// set.
template <typename Call>
long request(BreakCase kind, Readiness readiness, Call call, bool blocking = false) {
    LibraryCall<Call> made = {call, readiness, blocking, 0, 0};
    if (!rt::make_request(kind, made)) {
        last_error = EINTR;
        return -1;
    }
    if (made.result < 0) last_error = made.error;
    return made.result;
}

// Opens `name` as a request's call, blocking, as the Linux host opens: a FIFO's open waits for
// its other end, and a break leaves it (square_open_given_up_by_break). What the file is, the
// descriptor tells afterwards, never an earlier look at the name. The descriptor is made
// non-blocking then, so that its reads and writes wait apart.
long open_file(const char* name, int flags) {
    const long fd = square_open_given_up_by_break(name, flags);
    if (fd >= 0) {
        // Should the system not say how the descriptor is open, it is left blocking: a break
        // still ends a request that waits on it, unless it lands just before the request.
        const int open_as = fcntl(static_cast<int>(fd), F_GETFL);
        if (open_as >= 0) fcntl(static_cast<int>(fd), F_SETFL, open_as | O_NONBLOCK);
    }
    return fd;
}

} // namespace

long backend::open(const char* name, bool reading, BreakCase kind) {
    const int flags = O_NOCTTY | (reading ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC);
    return request(kind, NOTHING_TO_WAIT_FOR, [&] { return open_file(name, flags); });
}

long backend::duplicate_above_process_handles(long fd, BreakCase kind) {
    return request(kind, NOTHING_TO_WAIT_FOR,
                   [&] { return long{fcntl(static_cast<int>(fd), F_DUPFD, 0)}; });
}

bool backend::query(long fd, unsigned& mode, BreakCase request_kind) {
    struct stat info;
    if (request(request_kind, NOTHING_TO_WAIT_FOR,
                [&] { return long{fstat(static_cast<int>(fd), &info)}; }) != 0)
        return false;
    mode = info.st_mode;
    return true;
}

long backend::read(long fd, uint8_t* buffer, uint16_t count, BreakCase kind) {
    const int descriptor = static_cast<int>(fd);
    return request(kind, {descriptor, POLLIN},
                   [&] { return long{::read(descriptor, buffer, count)}; });
}

long backend::write(long fd, const uint8_t* bytes, uint16_t count, BreakCase kind) {
    const int descriptor = static_cast<int>(fd);
    return request(
        kind, {descriptor, POLLOUT}, [&] { return long{::write(descriptor, bytes, count)}; },
        descriptor <= 2);
}

int backend::close(long fd) {
    // One try, whatever it answers: the descriptor is gone.
    struct Close : rt::NeverWaits {
        int fd, error;
        rt::Tried try_once(Start) {
            error = ::close(fd) < 0 ? errno : 0;
            return rt::Tried::made;
        }
    } call = {{}, static_cast<int>(fd), 0};
    rt::make_request({rt::BreakRequest::close, rt::BreakTarget::regular_file}, call);
    return call.error;
}

bool backend::catch_breaks() {
    struct sigaction take_break_action = {};
    take_break_action.sa_handler = on_sigint;
    sigemptyset(&take_break_action.sa_mask);
    struct sigaction inherited = {};
    sigaction(SIGINT, &take_break_action, &inherited);
    if ((inherited.sa_flags & SA_SIGINFO) != 0 || inherited.sa_handler != SIG_IGN) return true;
    sigaction(SIGINT, &inherited, nullptr);
    return false;
}

void backend::ignore_signal(int signal) {
    struct sigaction ignore_action = {};
    ignore_action.sa_handler = SIG_IGN;
    sigemptyset(&ignore_action.sa_mask);
    sigaction(signal, &ignore_action, nullptr);
}

void backend::exit(uint8_t status) {
    _exit(status);
}

} // namespace unix_host

} // namespace os

// An open, left by the SIGINT handler for a break that came before it began or while it waits:
// answers -1 with errno EINTR then.
extern "C" [[gnu::noinline]] long square_open_given_up_by_break(const char* name, int flags) {
    volatile long fd = -1;
    volatile int error = EINTR;
    if (sigsetjmp(open_given_up, 1) == 0) {
        opening = 1;
        if (square_break_pending == 0) {
            fd = open(name, flags, 0666);
            error = errno;
        }
    }
    opening = 0;
    errno = error;
    return fd;
}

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
