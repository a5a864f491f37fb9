// The host services on Linux (x86-64), made as system calls of the program's own, so that
// no hosted library has to start up or run: the release program links nothing else.
//
// Keyboard break is SIGINT. Its handler only records the break; the program's own flow takes
// it, where calling the termination sequence is safe: at the end of the request under way,
// or at once for a request that may wait without end (an open, which waits for the other end
// of a FIFO, and reads and writes on anything but a regular file). Such a request is made by
// waitable_syscall below; a break that lands in it before the system call has started is
// seen by the handler, which moves the flow to the path that gives the request up, so the
// call cannot go on to wait for ever.
#include "runtime/os_services.h"
#include "runtime/posix_errors.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>

extern "C" {
volatile int square_break_pending; // a SIGINT arrived and has not been taken yet
long square_waitable_syscall(long number, long a, long b, long c, long d);
extern const char square_waitable_begin[], square_waitable_call[], square_waitable_abandon[];
void square_restore_signal_frame();
}

// Until the system call instruction has run, a pending break makes the request give up.
// The kernel leaves a waiting call interrupted by a signal with -EINTR, past the instruction.
asm(R"(
    .text
    .globl square_waitable_syscall
    .type square_waitable_syscall, @function
square_waitable_syscall:
    mov %rdi, %rax
    mov %rsi, %rdi
    mov %rdx, %rsi
    mov %rcx, %rdx
    mov %r8, %r10
    .globl square_waitable_begin
square_waitable_begin:
    cmpl $0, square_break_pending(%rip)
    jne square_waitable_abandon
    .globl square_waitable_call
square_waitable_call:
    syscall
    ret
    .globl square_waitable_abandon
square_waitable_abandon:
    mov $-4, %rax
    ret
    .size square_waitable_syscall, . - square_waitable_syscall

    .globl square_restore_signal_frame
    .type square_restore_signal_frame, @function
square_restore_signal_frame:
    mov $15, %eax
    syscall
)");

namespace os {
namespace {

long system_call(long number, long a, long b = 0, long c = 0, long d = 0) {
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return result;
}

// The kernel's own layout of a signal action.
struct KernelSigaction {
    unsigned long handler; // the function, or SIG_DFL or SIG_IGN
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

constexpr unsigned long SA_RESTORER_FLAG = 0x04000000;

BreakHook break_hook; // set while the hooks are installed
bool device_hook_installed;
KernelSigaction saved_break_action;
uint64_t regular_files; // bit n: handle n is a regular file, whose requests never wait long

extern "C" void on_sigint(int, siginfo_t*, void* context) {
    square_break_pending = 1;
    greg_t& at = static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP];
    const auto address = reinterpret_cast<const char*>(at);
    if (address >= square_waitable_begin && address <= square_waitable_call)
        at = reinterpret_cast<greg_t>(square_waitable_abandon);
}

void set_signal(int signal, const KernelSigaction* action, KernelSigaction* saved) {
    system_call(SYS_rt_sigaction, signal, reinterpret_cast<long>(action),
                reinterpret_cast<long>(saved), sizeof(unsigned long));
}

int last_error; // errno of the last failed request

void take_break() {
    if (square_break_pending == 0 || break_hook == nullptr) return;
    square_break_pending = 0;
    const int saved_error = last_error;
    break_hook(); // returns only once the run is already ending
    last_error = saved_error;
}

// Runs one system call, retrying it when a signal interrupts it, and takes a keyboard break
// that arrived meanwhile. Answers the call's result, or -1 with last_error set.
long request(bool can_wait, long number, long a, long b, long c, long d = 0) {
    long result;
    for (;;) {
        result = can_wait ? square_waitable_syscall(number, a, b, c, d)
                          : system_call(number, a, b, c, d);
        if (result != -EINTR) break;
        if (square_break_pending != 0) {
            // Given up for the break: whatever the request was doing is lost.
            take_break();
            last_error = EINTR;
            return -1;
        }
    }
    take_break();
    if (result < 0 && result > -4096) {
        last_error = static_cast<int>(-result);
        return -1;
    }
    return result;
}

uint16_t failure(Request kind) {
    return code_from_errno(last_error, kind, device_hook_installed);
}

bool may_wait(Handle handle) {
    return handle >= 64 || (regular_files >> handle & 1) == 0;
}

// Handles from 64 on are not tracked, and so always count as ones that may wait.
void note_regular_file(long fd, bool regular) {
    if (fd >= 64) return;
    const uint64_t bit = uint64_t{1} << fd;
    regular_files = regular ? regular_files | bit : regular_files & ~bit;
}

void forget(long fd) {
    note_regular_file(fd, false);
    system_call(SYS_close, fd);
}

bool query(long fd, struct stat& info) {
    if (request(false, SYS_fstat, fd, reinterpret_cast<long>(&info), 0) != 0) return false;
    note_regular_file(fd, S_ISREG(info.st_mode));
    return true;
}

// Files the program opens never take the numbers of the process's own handles: a report
// written to standard output must not land in a file, even when the process was started
// with that handle closed.
long move_above_process_handles(long fd) {
    if (fd > 2) return fd;
    const long moved = request(false, SYS_fcntl, fd, F_DUPFD, 3);
    forget(fd);
    return moved;
}

} // namespace

uint16_t open_file(const char* name, OpenMode mode, Handle& handle) {
    const bool reading = mode == OpenMode::read_existing;
    const long flags = reading ? O_RDONLY | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY;
    long fd = request(true, SYS_openat, AT_FDCWD, reinterpret_cast<long>(name), flags, 0666);
    if (fd >= 0) fd = move_above_process_handles(fd);
    if (fd < 0) return failure(Request::open);

    note_regular_file(fd, false); // until a query says otherwise
    struct stat info;
    // A directory opens for reading here, but is no file to read from.
    if (reading && query(fd, info) && S_ISDIR(info.st_mode)) {
        forget(fd);
        last_error = EISDIR;
        return failure(Request::open);
    }
    if (fd > 0xFFFF) {
        forget(fd);
        last_error = EMFILE;
        return failure(Request::open);
    }
    handle = static_cast<Handle>(fd);
    return 0;
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    const long n =
        request(may_wait(handle), SYS_read, handle, reinterpret_cast<long>(buffer), count);
    if (n < 0) return failure(Request::read);
    got = static_cast<uint16_t>(n);
    return 0;
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    const long n =
        request(may_wait(handle), SYS_write, handle, reinterpret_cast<long>(bytes), count);
    if (n < 0) return failure(Request::write);
    written = static_cast<uint16_t>(n);
    return 0;
}

uint16_t close_file(Handle handle) {
    note_regular_file(handle, false);
    // Not retried on EINTR: the descriptor is gone whatever close answered.
    const long result = system_call(SYS_close, handle);
    take_break();
    if (result < 0 && result != -EINTR) {
        last_error = static_cast<int>(-result);
        return failure(Request::close);
    }
    return 0;
}

bool is_character_device(Handle handle) {
    struct stat info;
    return query(handle, info) && S_ISCHR(info.st_mode);
}

bool is_process_handle(Handle handle) {
    return handle <= 2;
}

void put_console_char(char c) {
    while (system_call(SYS_write, 1, reinterpret_cast<long>(&c), 1) == -EINTR) {
    }
}

void install_hooks(BreakHook on_break) {
    square_break_pending = 0;
    break_hook = on_break;
    device_hook_installed = true;

    // No SA_RESTART: a waiting read must come back to take the break.
    const KernelSigaction take_break_action = {reinterpret_cast<unsigned long>(on_sigint),
                                               SA_SIGINFO | SA_RESTORER_FLAG,
                                               square_restore_signal_frame, 0};
    set_signal(SIGINT, &take_break_action, &saved_break_action);

    // A write to a broken pipe or past the file-size limit fails like any other request
    // rather than killing the process, so the run still ends with its own report.
    const KernelSigaction ignore_action = {reinterpret_cast<unsigned long>(SIG_IGN),
                                           SA_RESTORER_FLAG, square_restore_signal_frame, 0};
    set_signal(SIGPIPE, &ignore_action, nullptr);
    set_signal(SIGXFSZ, &ignore_action, nullptr);
}

void restore_hooks() {
    set_signal(SIGINT, &saved_break_action, nullptr);
    break_hook = nullptr;
    device_hook_installed = false;
}

void exit_process(uint8_t status) {
    for (;;)
        system_call(SYS_exit_group, status);
}

} // namespace os
