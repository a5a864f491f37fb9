/* The limit on x86-64 Linux: a program with its own entry and no C library, like square, that
 * makes exactly the requests square makes on a normal run on "12", in the same order, and
 * nothing else: the same signal settings, the device query, the opens and their queries, one
 * 128-byte read, the closes, the write and the exit. bench.py checks the two under strace. */
#include "floor_number.h"

enum {
    SYS_READ = 0,
    SYS_WRITE = 1,
    SYS_CLOSE = 3,
    SYS_FSTAT = 5,
    SYS_RT_SIGACTION = 13,
    SYS_EXIT_GROUP = 231,
    SYS_OPENAT = 257,
};
enum { SIGNAL_INT = 2, SIGNAL_PIPE = 13, SIGNAL_XFSZ = 25 };
enum { AT_CWD = -100, READ_ONLY_NO_TTY = 0x100, CREATE_TRUNCATE_NO_TTY = 0x341 };
enum { ACTION_SIGINFO = 4, ACTION_RESTORER = 0x04000000 };

static long call(long number, long a, long b, long c, long d) {
    register long r10 __asm__("r10") = d;
    long result;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                     : "rcx", "r11", "memory");
    return result;
}

struct kernel_action {
    void* handler;
    unsigned long flags;
    void* restorer;
    unsigned long mask;
};

void same_requests_restorer(void);
__asm__(".text\n"
        "same_requests_restorer:\n"
        "    mov $15, %eax\n" /* rt_sigreturn */
        "    syscall\n");

static void on_sigint(int signal_number, void* info, void* context) {
    (void)signal_number, (void)info, (void)context;
}

static struct kernel_action action_of(void* handler, unsigned long flags) {
    struct kernel_action action = {handler, flags | ACTION_RESTORER, (void*)same_requests_restorer,
                                   0};
    return action;
}

void same_requests_main(void) {
    struct kernel_action interrupt = action_of((void*)on_sigint, ACTION_SIGINFO);
    struct kernel_action ignore = action_of((void*)1, 0), saved;
    unsigned long status[18]; /* struct stat: 144 bytes */
    char buffer[128], digits[FLOOR_DIGITS];
    struct floor_number number = {0, 0};
    long in, out, n;
    int first;

    call(SYS_RT_SIGACTION, SIGNAL_INT, (long)&interrupt, (long)&saved, 8);
    call(SYS_RT_SIGACTION, SIGNAL_PIPE, (long)&ignore, 0, 8);
    call(SYS_RT_SIGACTION, SIGNAL_XFSZ, (long)&ignore, 0, 8);
    call(SYS_FSTAT, 1, (long)status, 0, 0);
    in = call(SYS_OPENAT, AT_CWD, (long)"input.txt", READ_ONLY_NO_TTY, 0);
    call(SYS_FSTAT, in, (long)status, 0, 0);
    out = call(SYS_OPENAT, AT_CWD, (long)"output.txt", CREATE_TRUNCATE_NO_TTY, 0666);
    call(SYS_FSTAT, out, (long)status, 0, 0);
    n = call(SYS_READ, in, (long)buffer, sizeof buffer, 0);
    if (n > 0) floor_take(&number, buffer, n);
    call(SYS_CLOSE, in, 0, 0, 0);
    first = floor_square_digits(&number, digits);
    call(SYS_WRITE, out, (long)(digits + first), FLOOR_DIGITS - first, 0);
    call(SYS_CLOSE, out, 0, 0, 0);
    call(SYS_EXIT_GROUP, 0, 0, 0, 0);
    for (;;) {
    }
}

__asm__(".text\n"
        ".globl _start\n"
        "_start:\n"
        "    xor %ebp, %ebp\n"
        "    and $-16, %rsp\n"
        "    call same_requests_main\n"
        "    hlt\n");
