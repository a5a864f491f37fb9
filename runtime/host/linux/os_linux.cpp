// The Unix backend on Linux: the requests made as system calls of the program's own, so that
// no hosted library has to start up or run: the release program links nothing else. What
// differs between processors (the system-call instruction, the break-aware call, the entry,
// the signal context) is in the processor's folder beside this file; the services built on
// these requests are the shared Unix layer's.
//
// Keyboard break is SIGINT. Its handler only records the break; the program's own flow takes
// it at the break gate (runtime/break_gate.h), where calling the termination sequence is safe:
// at the end of the request under way, or in place of one that it gives up. A request that a
// break gives up is made by square_waitable_syscall (waitable_call.h): a break that lands
// before its system call has started is seen by the handler, which moves the flow to the path
// that gives the request up, so that no request, not even a read of a network file that waits
// until interrupted, can begin to wait after the break.
#include "runtime/host_shared/unix/unix_host.h"
#include "runtime/os_services.h"

#include "kernel_entry.h"
#include "linux_arch.h"
#include "runtime/host/linux/linux_requests.h"
#include "runtime/host/linux/waitable_call.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>

namespace os {
namespace unix_host {
namespace {

using arch::KernelSigaction;
using arch::set_signal;
using arch::system_call;
using rt::break_gate::Start;
namespace gate = rt::break_gate;

extern "C" void on_sigint(int, siginfo_t*, void* context) {
    square_break_pending = 1;
    auto& at = arch::interrupted_pc(context);
    const auto address = reinterpret_cast<const char*>(at);
    if ((address >= square_waitable_begin && address <= square_waitable_call) ||
        arch::entering_kernel(address))
        at = reinterpret_cast<decltype(+at)>(square_waitable_abandon);
}

bool made_again(BreakCase kind, long result, long fd, short events);
bool ready_now(long fd, short events);

// Makes system call `number` as the break gate says `start` is to be made: break-aware, or
// plain.
[[gnu::always_inline]] inline long make(Start start, long number, long a, long b, long c, long d) {
    return start != Start::plain ? square_waitable_syscall(number, a, b, c, d)
                                 : system_call(number, a, b, c, d);
}

// Runs one system call, made again when a signal other than a break interrupts it, or, when it
// answers EAGAIN, once what it would wait for is ready (`events` on descriptor `a`; with no
// events, after a pause); a keyboard break meets it at the break gate. Answers the call's
// result, or -1 with last_error set. Inlined at each request, where most of it folds away: that
// costs fewer instructions per run than a call, and no more code.
[[gnu::always_inline]] inline long request(BreakCase kind, short events, long number, long a,
                                           long b, long c, long d = 0) {
    for (;;) {
        const Start start = gate::before_start(kind);
        if (start == Start::if_ready && !ready_now(events != 0 ? a : -1, events)) {
            last_error = EINTR;
            return -1;
        }
        const long result = make(start, number, a, b, c, d);
        if (result == SQUARE_GIVEN_UP) continue; // a break came before it started
        if (result == -EINTR || result == -EAGAIN) {
            if (made_again(kind, result, events != 0 ? a : -1, events)) continue;
            last_error = EINTR;
            return -1;
        }
        gate::made(kind);
        if (result < 0 && result > -4096) {
            last_error = static_cast<int>(-result);
            return -1;
        }
        return result;
    }
}

// A request that was interrupted (-EINTR) or would wait (-EAGAIN: on a descriptor the caller
// handed over non-blocking, a pipe it shares say, or from a file system that answers so):
// answers true when it is made again, after a wait as a blocking request would make, false
// when a break gave it up. The wait is the request's own: a break meets it as it meets the
// request waiting. Whatever else ppoll answers (ready, the pause over, a failure), the request
// is made again and answers for itself. Cold: it is the rare path of every request.
[[gnu::noinline, gnu::cold]] bool made_again(BreakCase kind, long result, long fd, short events) {
    if (result != -EAGAIN) return gate::made_again(kind);
    pollfd ready = {static_cast<int>(fd), events, 0};
    const timespec pause = {0, 10'000'000};
    const long watched = reinterpret_cast<long>(&ready);
    const long count = fd >= 0 ? 1 : 0;
    const long timeout = fd >= 0 ? 0 : reinterpret_cast<long>(&pause);
    for (;;) {
        // Once a late break has come, a request that would wait gives up.
        const Start start = gate::before_start(kind);
        if (start == Start::if_ready) return false;
        const long waited = make(start, SYS_ppoll, watched, count, timeout, 0);
        if (waited == SQUARE_GIVEN_UP) continue;
        if (waited != -EINTR) return true;
        if (!gate::made_again(kind)) return false;
    }
}

// True when `events` on `fd` are there at once, or when there is nothing to wait for.
[[gnu::noinline, gnu::cold]] bool ready_now(long fd, short events) {
    if (fd < 0) return true;
    pollfd ready = {static_cast<int>(fd), events, 0};
    const timespec now = {0, 0};
    return system_call(SYS_ppoll, reinterpret_cast<long>(&ready), 1, reinterpret_cast<long>(&now),
                       0) != 0;
}

} // namespace

long backend::open(const char* name, bool reading, BreakCase kind) {
    // Opened blocking: a FIFO's open waits for the other end, break-aware like any request.
    return request(kind, 0, SYS_openat, AT_FDCWD, reinterpret_cast<long>(name),
                   arch::open_flags(reading), 0666);
}

long backend::duplicate_above_process_handles(long fd, BreakCase kind) {
    return request(kind, 0, SYS_fcntl, fd, F_DUPFD, 0);
}

bool backend::query(long fd, unsigned& mode, BreakCase request_kind) {
    arch::KernelStat info;
    if (request(request_kind, 0, arch::SYS_FSTAT, fd, reinterpret_cast<long>(&info), 0) != 0)
        return false;
    mode = info.mode;
    return true;
}

long backend::read(long fd, uint8_t* buffer, uint16_t count, BreakCase kind) {
    return request(kind, POLLIN, SYS_read, fd, reinterpret_cast<long>(buffer), count);
}

long backend::write(long fd, const uint8_t* bytes, uint16_t count, BreakCase kind) {
    return request(kind, POLLOUT, SYS_write, fd, reinterpret_cast<long>(bytes), count);
}

int backend::close(long fd) {
    const long result = system_call(SYS_close, fd);
    return result < 0 ? static_cast<int>(-result) : 0;
}

bool backend::catch_breaks() {
    const KernelSigaction take_break_action =
        arch::signal_action(reinterpret_cast<unsigned long>(on_sigint), SA_SIGINFO);
    KernelSigaction inherited = {};
    set_signal(SIGINT, &take_break_action, &inherited);
    if (inherited.handler != reinterpret_cast<unsigned long>(SIG_IGN)) return true;
    set_signal(SIGINT, &inherited, nullptr);
    return false;
}

void backend::ignore_signal(int signal) {
    const KernelSigaction ignore_action =
        arch::signal_action(reinterpret_cast<unsigned long>(SIG_IGN), 0);
    set_signal(signal, &ignore_action, nullptr);
}

void backend::exit(uint8_t status) {
    for (;;)
        arch::system_call(SYS_exit_group, status);
}

} // namespace unix_host

} // namespace os
