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
#include "runtime/host/unix/unix_host.h"
#include "runtime/os_services.h"
#include "runtime/request_loop.h"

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
        arch::entering_kernel(address, context))
        at = reinterpret_cast<decltype(+at)>(square_waitable_abandon);
}

// Makes system call `number` as the break gate says `start` is to be made: break-aware, or
// plain.
long make(Start start, long number, long a, long b, long c, long d) {
    return start != Start::plain ? square_waitable_syscall(number, a, b, c, d)
                                 : system_call(number, a, b, c, d);
}

// One system call as the request loop (runtime/request_loop.h) makes it: `events` on
// descriptor `a` are what it waits for when it answers EAGAIN (on a descriptor the caller
// handed over non-blocking, a pipe it shares say, or from a file system that answers so); with
// no events, it waits a pause. The wait is the request's own: a break meets it as it meets the
// request waiting.
struct SystemCall {
    long number, a, b, c, d;
    short events;
    long result;

    rt::Tried try_once(Start start) {
        result = make(start, number, a, b, c, d);
        if (result == SQUARE_GIVEN_UP) return rt::Tried::not_started;
        if (result == -EINTR) return rt::Tried::interrupted;
        if (result == -EAGAIN) return rt::Tried::would_wait;
        return rt::Tried::made;
    }

    // Whatever ppoll answers but an interruption (ready, the pause over, a failure), the request
    // is tried again and answers for itself.
    rt::Waited wait_once(Start start) {
        const bool watch = events != 0;
        pollfd ready = {watch ? static_cast<int>(a) : -1, events, 0};
        const timespec pause = {0, 10'000'000};
        const long waited = make(start, SYS_ppoll, reinterpret_cast<long>(&ready), watch ? 1 : 0,
                                 watch ? 0 : reinterpret_cast<long>(&pause), 0);
        if (waited == SQUARE_GIVEN_UP) return rt::Waited::not_started;
        return waited == -EINTR ? rt::Waited::interrupted : rt::Waited::ready;
    }

    bool ready_now() {
        if (events == 0) return true;
        pollfd ready = {static_cast<int>(a), events, 0};
        const timespec now = {0, 0};
        return system_call(SYS_ppoll, reinterpret_cast<long>(&ready), 1,
                           reinterpret_cast<long>(&now), 0) != 0;
    }
};

// Runs one system call through the request loop. Answers the call's result, or -1 with
// last_error set.
long request(BreakCase kind, short events, long number, long a, long b, long c, long d = 0) {
    SystemCall call = {number, a, b, c, d, events, 0};
    if (!rt::make_request(kind, call)) {
        last_error = EINTR;
        return -1;
    }
    if (call.result < 0 && call.result > -4096) {
        last_error = static_cast<int>(-call.result);
        return -1;
    }
    return call.result;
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
    // One try, whatever it answers: the descriptor is gone.
    struct Close : rt::NeverWaits {
        long fd, result;
        rt::Tried try_once(Start) {
            result = system_call(SYS_close, fd);
            return rt::Tried::made;
        }
    } call = {{}, fd, 0};
    rt::make_request({rt::BreakRequest::close, rt::BreakTarget::regular_file}, call);
    return call.result < 0 ? static_cast<int>(-call.result) : 0;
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
