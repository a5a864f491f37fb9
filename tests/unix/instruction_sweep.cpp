// Stops a run of a program before a chosen instruction and sends it a keyboard break there,
// by ptrace: the break-before-every-instruction sweep's hands. The run is made in the current
// folder, standard input /dev/null, standard output "stdout.txt", standard error /dev/null,
// with an empty environment and no address randomisation, so that every run of the program
// executes the same instructions at the same addresses.
//
//   instruction_sweep trace PROGRAM
//       single-steps the whole run; prints "syscall INDEX NAME ARGUMENT" for each system call
//       instruction, INDEX being the count of instructions executed before it, then "steps
//       N" and "exit S"; writes the address of every instruction executed to "addresses"
//       (8 bytes each, in order), which "at" is checked against
//   instruction_sweep at PROGRAM CALLS ADDRESS OCCURRENCE
//       runs to the end of the CALLS-th system call (by system-call stops), prints "resumed
//       A" with the address it resumes at, runs on to the OCCURRENCE-th time from there that
//       the program is at ADDRESS (the first: it may be there already), prints "address A",
//       sends SIGINT and lets the program go on untraced; prints "exit S", "signal N", or
//       "beyond" when the run ended first
//
// x86 only (x86-64 and i386 programs from a tracer of the same width): the system call
// instructions are syscall, sysenter and int 80h.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Registers {
    uint64_t address;
    uint64_t number;
    uint64_t argument;
};

Registers registers_of(pid_t pid) {
    user_regs_struct regs;
    ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
#if defined(__x86_64__)
    return {regs.rip, regs.rax, regs.rdi};
#elif defined(__i386__)
    return {static_cast<uint32_t>(regs.eip), static_cast<uint32_t>(regs.eax),
            static_cast<uint32_t>(regs.ebx)};
#else
#error "the sweep knows the system call instructions of x86 only"
#endif
}

bool is_system_call(pid_t pid, uint64_t address) {
    errno = 0;
    long word = ptrace(PTRACE_PEEKTEXT, pid, reinterpret_cast<void*>(address), nullptr);
    if (errno != 0) return false;
    uint8_t first = word & 0xFF, second = (word >> 8) & 0xFF;
    return (first == 0x0F && (second == 0x05 || second == 0x34)) ||
           (first == 0xCD && second == 0x80);
}

// The program is of the tracer's own width, so its system calls have the numbers of the
// tracer's headers.
const char* name_of(uint64_t number) {
    struct Name {
        long number;
        const char* name;
    };
    static const Name names[] = {{SYS_read, "read"},
                                 {SYS_write, "write"},
                                 {SYS_open, "open"},
                                 {SYS_close, "close"},
                                 {SYS_openat, "openat"},
                                 {SYS_exit_group, "exit_group"},
                                 {SYS_rt_sigaction, "rt_sigaction"}};
    for (const Name& n : names)
        if (static_cast<uint64_t>(n.number) == number) return n.name;
    return "other";
}

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "instruction_sweep: %s: %s\n", what, strerror(errno));
    exit(2);
}

// Starts PROGRAM traced, stopped at its first instruction.
pid_t start(const char* program) {
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        personality(ADDR_NO_RANDOMIZE);
        int in = open("/dev/null", O_RDONLY);
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || err < 0) _exit(3);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (int fd = 3; fd < 64; fd++)
            close(fd);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        char* const arguments[] = {const_cast<char*>(program), nullptr};
        char* const environment[] = {nullptr};
        execve(program, arguments, environment);
        _exit(4);
    }
    int status;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) fail("the program's start");
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    return pid;
}

void print_end(int status) {
    if (WIFEXITED(status))
        printf("exit %d\n", WEXITSTATUS(status));
    else
        printf("signal %d\n", WTERMSIG(status));
}

enum class Until { next_instruction, system_call_or_breakpoint };

// Resumes the stopped program until its next stop; answers false once it has ended instead
// (its status in *end).
bool resume(pid_t pid, Until until, int* end) {
    int signal_to_pass = 0;
    for (;;) {
        void* data = reinterpret_cast<void*>(static_cast<long>(signal_to_pass));
        long done = until == Until::next_instruction ? ptrace(PTRACE_SINGLESTEP, pid, nullptr, data)
                                                     : ptrace(PTRACE_SYSCALL, pid, nullptr, data);
        if (done != 0) fail("resume");
        int status;
        if (waitpid(pid, &status, 0) != pid) fail("waitpid");
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            *end = status;
            return false;
        }
        int sig = WSTOPSIG(status);
        if (sig == SIGTRAP || sig == (SIGTRAP | 0x80)) return true;
        signal_to_pass = sig; // a signal of the program's own: it is given on
    }
}

int trace(const char* program) {
    FILE* addresses = fopen("addresses", "wb");
    if (!addresses) fail("addresses");
    pid_t pid = start(program);
    uint64_t steps = 0;
    int end = 0;
    do {
        Registers regs = registers_of(pid);
        fwrite(&regs.address, sizeof regs.address, 1, addresses);
        if (is_system_call(pid, regs.address))
            printf("syscall %llu %s %lld\n", static_cast<unsigned long long>(steps),
                   name_of(regs.number), static_cast<long long>(regs.argument));
        steps++;
    } while (resume(pid, Until::next_instruction, &end));
    fclose(addresses);
    printf("steps %llu\n", static_cast<unsigned long long>(steps));
    print_end(end);
    return 0;
}

// A hardware breakpoint on the execution of `address` (debug register 0), or none: the
// program's code stays as it is, which its start-up reads (the kernel's entry is checked).
void set_breakpoint(pid_t pid, uint64_t address, bool on) {
    const size_t debug_register = offsetof(struct user, u_debugreg);
    const size_t size = sizeof(static_cast<struct user*>(nullptr)->u_debugreg[0]);
    if (on && ptrace(PTRACE_POKEUSER, pid, reinterpret_cast<void*>(debug_register),
                     reinterpret_cast<void*>(address)) != 0)
        fail("debug register 0");
    // Debug register 7: breakpoint 0 enabled, on execution.
    if (ptrace(PTRACE_POKEUSER, pid, reinterpret_cast<void*>(debug_register + 7 * size),
               reinterpret_cast<void*>(on ? 1L : 0L)) != 0)
        fail("debug register 7");
}

int break_at(const char* program, long calls, uint64_t address, long occurrence) {
    pid_t pid = start(program);
    int end = 0;
    // Each system call stops the program twice, as it enters the kernel and as it leaves.
    for (long stop = 0; stop < 2 * calls; stop++)
        if (!resume(pid, Until::system_call_or_breakpoint, &end)) {
            printf("beyond\n");
            return 0;
        }
    uint64_t at = registers_of(pid).address;
    printf("resumed %llu\n", static_cast<unsigned long long>(at));
    // On to the occurrence-th time the program is at `address` from here: by a breakpoint,
    // which costs a stop each time it is reached rather than one each instruction. An
    // instruction the program repeats in place (rep movs) is counted as often as the trace
    // counted it, by single steps.
    long reached = at == address ? 1 : 0;
    while (reached < occurrence) {
        bool stepping = at == address;
        set_breakpoint(pid, address, !stepping);
        if (!resume(pid, stepping ? Until::next_instruction : Until::system_call_or_breakpoint,
                    &end))
            break;
        at = registers_of(pid).address;
        if (at == address) {
            reached++;
        } else if (!stepping) {
            printf("stopped elsewhere\n");
            return 0;
        }
    }
    if (reached < occurrence) {
        printf("beyond\n");
        return 0;
    }
    set_breakpoint(pid, address, false);
    printf("address %llu\n", static_cast<unsigned long long>(registers_of(pid).address));
    fflush(stdout);
    // Sent while the program is stopped, the break is taken as it goes on, before the next
    // instruction.
    kill(pid, SIGINT);
    if (ptrace(PTRACE_DETACH, pid, nullptr, nullptr) != 0) fail("detach");
    int status;
    if (waitpid(pid, &status, 0) != pid) fail("waitpid");
    print_end(status);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "trace") == 0) return trace(argv[2]);
    if (argc == 6 && strcmp(argv[1], "at") == 0)
        return break_at(argv[2], atol(argv[3]), strtoull(argv[4], nullptr, 10), atol(argv[5]));
    fprintf(stderr,
            "usage: instruction_sweep trace PROGRAM | at PROGRAM CALLS ADDRESS OCCURRENCE\n");
    return 2;
}
