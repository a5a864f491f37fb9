// The /init of a guest booted on a processor's own Linux kernel: it runs the program on each
// case of /plan and prints what it saw, one line a case, on the console; the host judges the
// lines. It knows nothing of what the program should do, only how to set up a state, disturb a
// run and look at the result.
//
// A line of /plan:  NAME INPUT OUTPUT STDOUT ACTION WHERE
//   INPUT    none | dir | file:HEX | big:HEX (HEX, then a hole to 3 GiB) | fifo (no writer) |
//            silent-fifo (a FIFO whose writer, the runner, sends nothing)
//   OUTPUT   none | dir | file:HEX | big (a hole of 3 GiB) | full | null (links to the
//            devices) | fifo | socket
//   STDOUT   pipe | fullpipe (a pipe left full) | fullpipe-nonblocking (and made non-blocking)
//   ACTION   run | feed:HEX (write HEX into the input FIFO, then close it) | feed-break:HEX
//            (write HEX, then SIGINT once the program waits) | break (SIGINT once it waits) |
//            drain (read the output FIFO once the program waits) | ignored-break (SIGINT
//            ignored by the caller, sent once it waits; then "12" into the input FIFO)
//   WHERE    ram (the initramfs's own root) | disk (the ext4 file system of the guest's disk,
//            mounted once the modules in /modules are loaded, in the order of their names)
// A line printed:   square-guest: result NAME status=N stdout=HEX output=STATE input=STATE
//                   fifo=HEX
//   status is the exit status, or -N for death by signal N; stdout what reached standard output
//   after any filler; a STATE is none, dir, fifo, socket, link, file:HEX, or size:N for a file
//   too big to print.
// A line of /plan may also be a break-window case, run under ptrace:
//   window NAME INPUT NUMBER BEGIN AFTER POSITION...
//   INPUT    as above
//   The program is stopped at BEGIN (hex address) as it makes system call NUMBER, then at each
//   POSITION (hex addresses from BEGIN to the system call instruction) in a run of its own,
//   and SIGINT is delivered there. AFTER is the instruction after the system call's, reached
//   only if the call was made.
//   square-guest: window NAME POSITION status=N stdout=HEX output=STATE made=0|1
// On i386, a line of /plan may also be a case of the kernel's entry, run under ptrace:
//   entry NAME INPUT NUMBER NTH STARTED STEPS...
//   The program is stopped as the NTH plain request of system call NUMBER enters the kernel's
//   fast entry (__kernel_vsyscall, named by the program's auxiliary vector), stepped STEPS
//   instructions into it in a run of its own, and SIGINT is delivered there. STARTED (hex) is
//   an address the program reaches once its start-up has looked at the entry, which a
//   breakpoint written over it earlier would hide.
//   square-guest: entry NAME STEPS status=N stdout=HEX output=STATE, or beyond once the entry
//   has returned within STEPS
// Each program in /programs is run too (its libraries in /guestlib), and its status printed:
//   square-guest: program NAME status=N (and its output, line by line, when it fails)
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/reboot.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr off_t BIG = off_t{3} << 30;
constexpr size_t MOST_PRINTED = 4096;

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

void say(const std::string& line) {
    // A line of its own even where the kernel left half of one.
    const std::string whole = "\nsquare-guest: " + line + "\n";
    if (write(1, whole.data(), whole.size()) < 0) _exit(1);
}

void fail(const std::string& what) {
    say("error " + what + ": " + strerror(errno));
}

bool put_file(const char* name, const std::string& data) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool whole = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    return close(fd) == 0 && whole;
}

std::string read_all(int fd) {
    std::string out;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            out.append(chunk, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return out;
        }
    }
}

std::string state_of(const char* name) {
    struct stat st;
    if (lstat(name, &st) != 0) return "none";
    if (S_ISDIR(st.st_mode)) return "dir";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISSOCK(st.st_mode)) return "socket";
    if (S_ISLNK(st.st_mode)) return "link";
    if (st.st_size > static_cast<off_t>(MOST_PRINTED)) return "size:" + std::to_string(st.st_size);
    const int fd = open(name, O_RDONLY);
    if (fd < 0) return "unreadable";
    const std::string data = read_all(fd);
    close(fd);
    return "file:" + hex(data);
}

// The pieces of `text` between the separators, empty ones left out.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(separator, at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > at) out.push_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    return out;
}

// The names in a folder but . and .., in order; none when there is no such folder.
std::vector<std::string> names_in(const char* folder) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder)) {
        while (dirent* entry = readdir(listing))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Makes a fresh folder for a case and enters it.
bool enter_new_folder(const std::string& folder) {
    return mkdir(folder.c_str(), 0755) == 0 && chdir(folder.c_str()) == 0;
}

// "kind:value" split at its first colon.
std::string kind_of(const std::string& field) {
    return field.substr(0, field.find(':'));
}

std::string value_of(const std::string& field) {
    const size_t colon = field.find(':');
    return colon == std::string::npos ? "" : unhex(field.substr(colon + 1));
}

// `writer`: for a silent FIFO, the runner's own end, open for writing and sending nothing.
bool set_up_input(const std::string& field, int& writer) {
    const std::string kind = kind_of(field);
    if (kind == "none") return true;
    if (kind == "dir") return mkdir("input.txt", 0755) == 0;
    if (kind == "fifo") return mkfifo("input.txt", 0644) == 0;
    if (kind == "silent-fifo") {
        if (mkfifo("input.txt", 0644) != 0) return false;
        writer = open("input.txt", O_RDWR);
        return writer >= 0;
    }
    if (kind == "file") return put_file("input.txt", value_of(field));
    if (kind == "big")
        return put_file("input.txt", value_of(field)) && truncate("input.txt", BIG) == 0;
    return false;
}

bool set_up_output(const std::string& field, int& socket_fd) {
    const std::string kind = kind_of(field);
    if (kind == "none") return true;
    if (kind == "dir") return mkdir("output.txt", 0755) == 0;
    if (kind == "fifo") return mkfifo("output.txt", 0644) == 0;
    if (kind == "file") return put_file("output.txt", value_of(field));
    if (kind == "big") return put_file("output.txt", "") && truncate("output.txt", BIG) == 0;
    if (kind == "full") return symlink("/dev/full", "output.txt") == 0;
    if (kind == "null") return symlink("/dev/null", "output.txt") == 0;
    if (kind == "socket") {
        socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strcpy(address.sun_path, "output.txt");
        return socket_fd >= 0 &&
               bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               listen(socket_fd, 1) == 0;
    }
    return false;
}

// Fills a pipe of one page to the brim; answers how many bytes it holds.
size_t fill_pipe(int write_end) {
    fcntl(write_end, F_SETPIPE_SZ, 4096);
    const int flags = fcntl(write_end, F_GETFL);
    fcntl(write_end, F_SETFL, flags | O_NONBLOCK);
    size_t filler = 0;
    static const char page[4096] = {'x'};
    for (;;) {
        const ssize_t put = write(write_end, page, sizeof page);
        if (put <= 0) break;
        filler += static_cast<size_t>(put);
    }
    fcntl(write_end, F_SETFL, flags);
    return filler;
}

char process_state(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return '?';
    const std::string text = read_all(fd);
    close(fd);
    const size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

void pause_ms(long ms) {
    timespec wait{ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// Waits until the process sleeps in the kernel, and still does a moment later: it waits in
// a request. False when it never does (or has ended) within ten seconds.
bool wait_until_blocked(pid_t pid) {
    for (int tries = 0; tries < 1000; ++tries) {
        const char state = process_state(pid);
        if (state == 'Z' || state == '?') return false;
        if (state == 'S') {
            pause_ms(50);
            if (process_state(pid) == 'S') return true;
        }
        pause_ms(10);
    }
    return false;
}

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return -WTERMSIG(wait_status);
    return 1000;
}

// Reads until every writer has closed the pipe (the program has ended), for at most 20 s;
// `in_time` turns false when the program outlives that.
std::string read_until_closed(int fd, bool& in_time) {
    std::string out;
    for (int waited_ms = 0; waited_ms < 20000;) {
        pollfd ready{fd, POLLIN, 0};
        const int answer = poll(&ready, 1, 100);
        if (answer == 0) {
            waited_ms += 100;
            continue;
        }
        char chunk[4096];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            out.append(chunk, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return out;
        }
    }
    in_time = false;
    return out;
}

void write_whole(int fd, const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
        const ssize_t put = write(fd, data.data() + at, data.size() - at);
        if (put <= 0) return;
        at += static_cast<size_t>(put);
    }
}

// Starts /square with the write end of `out_pipe` as standard output, /dev/null as standard
// input and error, and no environment, once `prepare` has run in the new process; the write
// end is closed here.
template <typename Prepare>
pid_t start_square(const int (&out_pipe)[2], Prepare prepare) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(out_pipe[1], 1);
        dup2(nothing, 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        prepare();
        char* const argv[] = {const_cast<char*>("/square"), nullptr};
        char* const envp[] = {nullptr};
        execve("/square", argv, envp);
        _exit(127);
    }
    close(out_pipe[1]);
    return pid;
}

void run_case(const std::string& line, int number) {
    const std::vector<std::string> fields = split(line, ' ');
    if (fields.size() != 6) {
        say("error unreadable plan line: " + line);
        return;
    }
    const std::string& name = fields[0];
    const std::string& stdout_kind = fields[3];
    const std::string action = kind_of(fields[4]);
    const std::string sent = value_of(fields[4]);

    const std::string folder = (fields[5] == "disk" ? "/disk/" : "/work/") + std::to_string(number);
    int socket_fd = -1;
    int writer = -1;
    if (!enter_new_folder(folder) || !set_up_input(fields[1], writer) ||
        !set_up_output(fields[2], socket_fd)) {
        fail("setting up " + name);
        return;
    }

    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        fail("pipe");
        return;
    }
    size_t filler = 0;
    if (stdout_kind != "pipe") filler = fill_pipe(out_pipe[1]);
    if (stdout_kind == "fullpipe-nonblocking")
        fcntl(out_pipe[1], F_SETFL, fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK);

    const pid_t pid = start_square(out_pipe, [&] {
        if (writer >= 0) close(writer);
        if (action == "ignored-break") signal(SIGINT, SIG_IGN);
    });

    bool in_time = true;
    std::string from_fifo;
    if (action == "feed" || action == "feed-break") {
        writer = open("input.txt", O_WRONLY);
        write_whole(writer, sent);
        if (action == "feed") {
            close(writer);
            writer = -1;
        }
    }
    if (action == "feed-break" || action == "break") {
        in_time = wait_until_blocked(pid);
        kill(pid, SIGINT);
    } else if (action == "drain") {
        in_time = wait_until_blocked(pid);
        const int reader = open("output.txt", O_RDONLY);
        from_fifo = read_all(reader);
        close(reader);
    } else if (action == "ignored-break") {
        in_time = wait_until_blocked(pid);
        kill(pid, SIGINT);
        in_time = in_time && wait_until_blocked(pid);
        writer = open("input.txt", O_WRONLY | O_NONBLOCK);
        write_whole(writer, "12");
        close(writer);
        writer = -1;
    }
    // A full pipe as standard output is read once the program waits on it (or has ended).
    if (stdout_kind != "pipe" && action == "run") wait_until_blocked(pid);
    std::string received = read_until_closed(out_pipe[0], in_time);
    close(out_pipe[0]);
    if (!in_time) kill(pid, SIGKILL);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    const int status = status_of(wait_status);
    if (writer >= 0) close(writer);
    if (socket_fd >= 0) close(socket_fd);
    received.erase(0, filler < received.size() ? filler : received.size());

    say("result " + name + " status=" + std::to_string(status) + " stdout=" + hex(received) +
        " output=" + state_of("output.txt") + " input=" + state_of("input.txt") +
        " fifo=" + hex(from_fifo) + (in_time ? "" : " late"));
    if (chdir("/") != 0) fail("chdir");
}

// Where this processor keeps the program counter and the system call's number in the general
// registers that PTRACE_GETREGSET gives (in words), and its breakpoint instruction, as bytes in
// memory no longer than the instruction it is written over: the processor's row of
// cmake/processors.txt, given by the build.
constexpr size_t PC_WORD = SQUARE_PC_WORD;
constexpr size_t NUMBER_WORD = SQUARE_NUMBER_WORD;
constexpr uint8_t BREAKPOINT[] = {SQUARE_TRAP};
static_assert(sizeof BREAKPOINT <= 4, "a breakpoint instruction of at most 4 bytes");

struct Registers {
    unsigned long words[128];
};

bool get_registers(pid_t pid, Registers& registers) {
    iovec area{&registers, sizeof registers};
    return ptrace(PTRACE_GETREGSET, pid, reinterpret_cast<void*>(NT_PRSTATUS), &area) == 0;
}

bool set_registers(pid_t pid, Registers& registers) {
    iovec area{&registers, sizeof registers};
    return ptrace(PTRACE_SETREGSET, pid, reinterpret_cast<void*>(NT_PRSTATUS), &area) == 0;
}

// A breakpoint written over the instruction at `address`, and the word it replaced.
struct Breakpoint {
    unsigned long address;
    long saved;
};

Breakpoint insert(pid_t pid, unsigned long address) {
    errno = 0;
    const long saved = ptrace(PTRACE_PEEKTEXT, pid, address, nullptr);
    long patched = saved;
    memcpy(&patched, BREAKPOINT, sizeof BREAKPOINT);
    ptrace(PTRACE_POKETEXT, pid, address, reinterpret_cast<void*>(patched));
    return {address, saved};
}

void remove(pid_t pid, const Breakpoint& breakpoint) {
    ptrace(PTRACE_POKETEXT, pid, breakpoint.address, reinterpret_cast<void*>(breakpoint.saved));
}

// Waits for the traced program to stop or end, for at most 20 s.
bool wait_for_stop(pid_t pid, int& wait_status) {
    for (int waited_ms = 0; waited_ms < 20000; waited_ms += 5) {
        if (waitpid(pid, &wait_status, WNOHANG) == pid) return true;
        pause_ms(5);
    }
    return false;
}

// Runs the stopped program on, `signal` delivered, until it stops at a breakpoint (true; the
// program counter put back on the breakpoint's instruction where the trap went past it) or
// ends (false, `ended` its wait status; killed when it neither stops nor ends in time). Other
// signals are passed on.
bool run_to_breakpoint(pid_t pid, int signal, Registers& registers, int& ended) {
    for (;;) {
        if (ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(long{signal})) != 0)
            return false;
        signal = 0;
        int wait_status = 0;
        if (!wait_for_stop(pid, wait_status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &ended, 0);
            return false;
        }
        if (WIFEXITED(wait_status) || WIFSIGNALED(wait_status)) {
            ended = wait_status;
            return false;
        }
        if (WSTOPSIG(wait_status) != SIGTRAP) {
            signal = WSTOPSIG(wait_status);
            continue;
        }
        return get_registers(pid, registers);
    }
}

// Puts the program counter back on `address` where the trap left it past the breakpoint.
void back_on(pid_t pid, Registers& registers, unsigned long address) {
    if (registers.words[PC_WORD] == address + sizeof BREAKPOINT) {
        registers.words[PC_WORD] = address;
        set_registers(pid, registers);
    }
}

// A run of the program under ptrace, for a window or an entry case: stopped at its exec.
struct TracedRun {
    pid_t pid = -1;
    int writer = -1; // of its input FIFO, when it has one
    int out_pipe[2] = {-1, -1};
};

// Sets up `input` (the plan's words) and starts the run; false when it could not.
bool start_traced(const std::string& name, const std::string& input, TracedRun& run) {
    if (!set_up_input(input, run.writer)) {
        fail("setting up " + name);
        return false;
    }
    if (pipe(run.out_pipe) != 0) return false;
    run.pid = start_square(run.out_pipe, [&] {
        if (run.writer >= 0) close(run.writer);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    });
    int wait_status = 0;
    waitpid(run.pid, &wait_status, 0); // stopped at the exec
    ptrace(PTRACE_SETOPTIONS, run.pid, nullptr, reinterpret_cast<void*>(long{PTRACE_O_EXITKILL}));
    return true;
}

// Ends the run: answers what reached its standard output. A program that has not ended
// (`ended`, its wait status then) is killed, and one that is stopped where it must go no
// further (`kill_anyway`) first, so that its end of the pipe closes and the read need not
// wait out its time limit.
std::string end_traced(TracedRun& run, int& ended, bool kill_anyway = false) {
    if (kill_anyway) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &ended, 0);
    }
    if (run.writer >= 0) close(run.writer);
    bool in_time = true;
    const std::string received = read_until_closed(run.out_pipe[0], in_time);
    close(run.out_pipe[0]);
    if (!WIFEXITED(ended) && !WIFSIGNALED(ended)) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &ended, 0);
    }
    return received;
}

// One run, stopped at `position` of the window of system call `number`, where SIGINT lands.
void land_break(const std::vector<std::string>& fields, const std::string& position, int number) {
    const std::string& name = fields[1];
    const unsigned long begin = std::stoul(fields[4], nullptr, 16);
    const unsigned long after = std::stoul(fields[5], nullptr, 16);
    const unsigned long at = std::stoul(position, nullptr, 16);
    TracedRun run;
    if (!start_traced(name, fields[2], run)) return;
    const pid_t pid = run.pid;

    // To the window's begin as the program makes the request: past it for other requests,
    // the breakpoint lifted while the straight line from it runs to the one after the call.
    Registers registers{};
    int ended = 0;
    bool stopped = false;
    for (;;) {
        const Breakpoint at_begin = insert(pid, begin);
        stopped = run_to_breakpoint(pid, 0, registers, ended);
        remove(pid, at_begin);
        if (!stopped) break;
        back_on(pid, registers, begin);
        if (registers.words[NUMBER_WORD] == static_cast<unsigned long>(number)) break;
        const Breakpoint past = insert(pid, after);
        stopped = run_to_breakpoint(pid, 0, registers, ended);
        remove(pid, past);
        if (!stopped) break;
        back_on(pid, registers, after);
    }
    bool made = false;
    if (stopped && at != begin) {
        const Breakpoint there = insert(pid, at);
        stopped = run_to_breakpoint(pid, 0, registers, ended);
        remove(pid, there);
        if (stopped) back_on(pid, registers, at);
    }
    if (stopped) {
        // The break lands here; the request's system call is made only if `after` is reached.
        const Breakpoint past = insert(pid, after);
        if (run_to_breakpoint(pid, SIGINT, registers, ended)) {
            made = true;
            remove(pid, past);
            back_on(pid, registers, after);
            while (run_to_breakpoint(pid, 0, registers, ended)) {
            }
        }
    } else {
        say("error " + name + ": the program never made system call " + std::to_string(number));
    }
    const std::string received = end_traced(run, ended);
    say("window " + name + " " + position + " status=" + std::to_string(status_of(ended)) +
        " stdout=" + hex(received) + " output=" + state_of("output.txt") +
        " made=" + (made ? "1" : "0"));
}

#if defined(__i386__)
// The kernel's fast entry in the traced program: AT_SYSINFO of its auxiliary vector.
unsigned long kernel_entry_of(pid_t pid) {
    const int fd = open(("/proc/" + std::to_string(pid) + "/auxv").c_str(), O_RDONLY);
    if (fd < 0) return 0;
    const std::string vector = read_all(fd);
    close(fd);
    for (size_t at = 0; at + 8 <= vector.size(); at += 8) {
        uint32_t entry[2];
        memcpy(entry, vector.data() + at, sizeof entry);
        if (entry[0] == AT_SYSINFO) return entry[1];
    }
    return 0;
}

// One run, stopped `steps` instructions into the kernel's entry as the `nth` plain request of
// system call `number` passes through it, where SIGINT lands.
void land_break_in_entry(const std::vector<std::string>& fields, int steps) {
    const std::string& name = fields[1];
    const int number = std::stoi(fields[3]);
    const int nth = std::stoi(fields[4]);
    const unsigned long started = std::stoul(fields[5], nullptr, 16);
    TracedRun run;
    if (!start_traced(name, fields[2], run)) return;
    const pid_t pid = run.pid;
    const unsigned long entry = kernel_entry_of(pid);
    int wait_status = 0;

    // Past the start-up, then to the entry as the nth such request passes: stepped over it
    // for the others.
    Registers registers{};
    int ended = 0;
    const Breakpoint at_start = insert(pid, started);
    bool stopped = entry != 0 && run_to_breakpoint(pid, 0, registers, ended);
    remove(pid, at_start);
    if (stopped) back_on(pid, registers, started);
    for (int seen = 0; stopped;) {
        const Breakpoint at_entry = insert(pid, entry);
        stopped = run_to_breakpoint(pid, 0, registers, ended);
        remove(pid, at_entry);
        if (!stopped) break;
        back_on(pid, registers, entry);
        if (registers.words[NUMBER_WORD] == static_cast<unsigned long>(number) && ++seen == nth)
            break;
        ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
        waitpid(pid, &wait_status, 0);
    }
    bool beyond = false;
    for (int step = 0; stopped && step < steps; ++step) {
        ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
        waitpid(pid, &wait_status, 0);
        if (WIFEXITED(wait_status) || WIFSIGNALED(wait_status) || !get_registers(pid, registers) ||
            registers.words[PC_WORD] < entry || registers.words[PC_WORD] >= entry + 32) {
            beyond = true; // the entry has returned, or the exit was made
            break;
        }
    }
    if (stopped && !beyond) {
        // The break lands here; the run goes on to its end.
        bool again = run_to_breakpoint(pid, SIGINT, registers, ended);
        while (again)
            again = run_to_breakpoint(pid, 0, registers, ended);
    }
    if (!stopped) say("error " + name + ": the program never passed the kernel's entry");
    const std::string received = end_traced(run, ended, beyond);
    if (beyond)
        say("entry " + name + " " + std::to_string(steps) + " beyond");
    else
        say("entry " + name + " " + std::to_string(steps) +
            " status=" + std::to_string(status_of(ended)) + " stdout=" + hex(received) +
            " output=" + state_of("output.txt"));
}

void run_entry(const std::string& line, int& number_of_case) {
    const std::vector<std::string> fields = split(line, ' ');
    if (fields.size() < 7) {
        say("error unreadable plan line: " + line);
        return;
    }
    for (size_t i = 6; i < fields.size(); ++i) {
        const std::string folder = "/work/" + std::to_string(++number_of_case);
        if (!enter_new_folder(folder)) {
            fail("making " + folder);
            return;
        }
        land_break_in_entry(fields, std::stoi(fields[i]));
        if (chdir("/") != 0) fail("chdir");
    }
}
#endif

void run_window(const std::string& line, int& number_of_case) {
    const std::vector<std::string> fields = split(line, ' ');
    if (fields.size() < 7) {
        say("error unreadable plan line: " + line);
        return;
    }
    const int number = std::stoi(fields[3]);
    for (size_t i = 6; i < fields.size(); ++i) {
        const std::string folder = "/work/" + std::to_string(++number_of_case);
        if (!enter_new_folder(folder)) {
            fail("making " + folder);
            return;
        }
        land_break(fields, fields[i], number);
        if (chdir("/") != 0) fail("chdir");
    }
}

// Loads the kernel modules that the disk needs, then mounts it on /disk.
void mount_disk() {
    const std::vector<std::string> names = names_in("/modules");
    if (names.empty()) return;
    for (const std::string& name : names) {
        const int fd = open(("/modules/" + name).c_str(), O_RDONLY);
        const std::string image = fd >= 0 ? read_all(fd) : std::string();
        if (fd >= 0) close(fd);
        if (syscall(SYS_init_module, image.data(), image.size(), "") != 0 && errno != EEXIST)
            fail("loading " + name);
    }
    mkdir("/disk", 0755);
    struct stat st;
    for (int tries = 0; tries < 500 && stat("/dev/vda", &st) != 0; ++tries)
        pause_ms(20);
    if (mount("/dev/vda", "/disk", "ext4", 0, nullptr) != 0) {
        fail("mounting /dev/vda");
        rmdir("/disk"); // the cases on the disk fail rather than run in the initramfs
    }
}

void run_program(const std::string& name) {
    int out_pipe[2];
    if (pipe(out_pipe) != 0) return;
    const std::string path = "/programs/" + name;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        if (chdir("/work") != 0) _exit(126);
        char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
        char* const envp[] = {const_cast<char*>("LD_LIBRARY_PATH=/guestlib"), nullptr};
        execve(path.c_str(), argv, envp);
        _exit(127);
    }
    close(out_pipe[1]);
    const std::string output = read_all(out_pipe[0]);
    close(out_pipe[0]);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    const int status = status_of(wait_status);
    say("program " + name + " status=" + std::to_string(status));
    if (status != 0)
        for (const std::string& line : split(output, '\n'))
            say("output " + line);
}

} // namespace

int main() {
    mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr);
    mount("proc", "/proc", "proc", 0, nullptr);
    mkdir("/work", 0755);
    mount_disk();
    signal(SIGPIPE, SIG_IGN);

    utsname system{};
    uname(&system);
    say(std::string("kernel ") + system.release + " " + system.machine);

    const int plan = open("/plan", O_RDONLY);
    if (plan < 0) {
        fail("no /plan");
    } else {
        const std::string text = read_all(plan);
        close(plan);
        int number = 0;
        for (const std::string& line : split(text, '\n')) {
            if (line.rfind("window ", 0) == 0) {
                run_window(line, number);
#if defined(__i386__)
            } else if (line.rfind("entry ", 0) == 0) {
                run_entry(line, number);
#endif
            } else {
                run_case(line, ++number);
            }
        }
    }
    for (const std::string& name : names_in("/programs"))
        run_program(name);
    sync();
    umount("/disk");
    say("done");
    // The machine runs with -no-reboot: a restart ends it on every processor.
    reboot(RB_AUTOBOOT);
    return 0;
}
