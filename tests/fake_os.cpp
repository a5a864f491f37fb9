/*
 * Implements the os requests in memory on one shared State, which the fake functions set up and
 * inspect. A request logs itself, then calls begin, which counts it, matches it against the
 * injected faults and passes the break gate; it then works on the maps and ends in finish, which
 * brings any break due once it is made. A request given up in begin returns early, without finish.
 * A test calls reset first, then adds files and faults, then calls run, which exit_process leaves
 * by a long jump. The state outlives run, so results can be read afterwards.
 */
#include "fake_os.h"

#include "runtime/break_gate.h"
#include "runtime/io_status.h"

#include <algorithm>
#include <csetjmp>
#include <map>

namespace fake {
namespace {

struct File {
    std::string bytes;
    bool directory = false;
    bool device = false;
};

// Refers to its file by name, so two handles on one name share the bytes but keep positions of
// their own. Only reads use the position; writes append.
struct OpenFile {
    std::string name;
    size_t position = 0;
};

struct State {
    std::map<std::string, File> files;
    std::map<os::Handle, OpenFile> open;
    std::string standard_input;
    size_t standard_input_pos = 0;
    bool stdout_is_device = false;
    std::string standard_output;
    std::string console;
    std::vector<std::string> log;
    std::vector<Fault> faults;
    std::map<Op, int> counts;
    int requests = 0; // every request of the run so far
    bool fault_hit = false;
    bool hooks_installed = false;
    // This flag and `accepted` belong to a single request: begin clears both before it looks at
    // the faults.
    bool break_at_end = false;        // the request under way meets a break once it is done
    std::optional<uint16_t> accepted; // what the write under way accepts, at most
    bool console_written_with_hooks = false;
    // Handles 0 to 4 count as the process's own (is_process_handle), so opened files start at 5.
    // Numbers are not reused before reset.
    os::Handle next_handle = 5;
    uint16_t read_chunk = 0xFFFF;
};

State state;
std::jmp_buf exit_jump;
bool running = false;
int exit_status = -1;

namespace gate = rt::break_gate;

// A keyboard break comes: the host's handler notes it, as every host's does.
void break_comes() {
    square_break_pending = 1;
}

// A fault with an `op` counts only requests of that kind: write with nth 2 meets the second write
// even if it is the run's fifth request. Without `op` the run's total counts. Only a failure can
// persist; breaks and short writes meet one request. Counting starts at 1, so the default nth of 0
// meets nothing unless the failure is persistent, and then it meets every such request.
bool meets(const Fault& fault, Op op, int nth_of_op, int request) {
    if (fault.op && *fault.op != op) return false;
    const int nth = fault.op ? nth_of_op : request;
    return nth == fault.nth ||
           (fault.persistent && fault.what == Happens::fails && nth > fault.nth);
}

constexpr int GIVEN_UP = -1;

// Counts the request and meets the break gate before it starts, as a host does, with a break
// that comes before it starts or while it waits; answers the injected code for it, 0, or
// GIVEN_UP when a break gave it up. The fake's requests never have to wait: one that may is
// made at once, also after a late break.
int begin(Op op, rt::BreakCase kind) {
    const int nth_of_op = ++state.counts[op];
    const int request = ++state.requests;
    // A request that was given up never reached finish, so its break could otherwise carry over to
    // this one.
    state.break_at_end = false;
    state.accepted.reset();
    bool break_before = false;
    bool break_waiting = false;
    uint16_t code = 0;
    // Several faults may meet the same request, so the search does not stop at the first. Of
    // several failures the first nonzero code wins; of several short writes the last limit does.
    for (const Fault& fault : state.faults) {
        if (!meets(fault, op, nth_of_op, request)) continue;
        state.fault_hit = true;
        switch (fault.what) {
        case Happens::break_before_start:
            break_before = true;
            break;
        case Happens::break_while_waiting:
            break_waiting = true;
            break;
        case Happens::break_once_made:
            state.break_at_end = true;
            break;
        case Happens::fails:
            if (code == 0) code = fault.code;
            break;
        case Happens::short_write:
            state.accepted = fault.code;
            break;
        }
    }
    if (break_before) break_comes();
    // Runs at most twice. With no break due while waiting, one pass through the gate is enough.
    // Otherwise a plain start notes the break and goes on, leaving it to finish; any other start
    // gives the request up, or, if it is to be made again, passes the gate once more with the
    // break already noted.
    for (;;) {
        const gate::Start start = gate::before_start(kind);
        // A request that a break gives up as it waits, and one that is made whatever comes.
        if (!break_waiting) break;
        break_waiting = false;
        if (start == gate::Start::plain) {
            break_comes(); // taken once it is made
            break;
        }
        break_comes();
        if (!gate::made_again(kind)) return GIVEN_UP;
    }
    // An injected failure has passed the gate like any other request, and the caller still has to
    // take it through finish.
    return code;
}

// Ends a request, made or failed: a break due once it is made comes now.
uint16_t finish(uint16_t result, rt::BreakCase kind) {
    // The break must be noted before gate::made, so that the gate finds it pending when this
    // request ends.
    if (state.break_at_end) {
        state.break_at_end = false;
        break_comes();
    }
    gate::made(kind);
    return result;
}

// The files of the fake are regular files, unless marked as character devices.
rt::BreakTarget target_of(os::Handle handle) {
    // Only handle 1 and opened files can be devices here; standard input and unknown handles count
    // as regular files.
    bool device = state.stdout_is_device;
    if (handle != 1) {
        auto it = state.open.find(handle);
        device = it != state.open.end() && state.files[it->second.name].device;
    }
    return device ? rt::BreakTarget::may_wait : rt::BreakTarget::regular_file;
}

// How the log names a handle.
std::string name_of(os::Handle handle) {
    if (handle == 0) return "stdin";
    if (handle == 1) return "stdout";
    auto it = state.open.find(handle);
    return it != state.open.end() ? it->second.name : "handle " + std::to_string(handle);
}

} // namespace

void reset() {
    state = State{};
    // No hook, a run that is not going on, and no break noted.
    rt::break_gate::install(nullptr);
    rt::break_gate::remove();
    rt::break_gate::forget();
}

void set_file(const std::string& name, const std::string& bytes) {
    // Only the bytes are replaced: a directory or device mark already on the name stays.
    state.files[name].bytes = bytes;
}

std::optional<std::string> file(const std::string& name) {
    auto it = state.files.find(name);
    if (it == state.files.end()) return std::nullopt;
    return it->second.bytes;
}

void make_directory(const std::string& name) {
    state.files[name].directory = true;
}
void set_standard_input(const std::string& bytes) {
    state.standard_input = bytes;
}

void set_character_device(const std::string& name_or_stdout) {
    if (name_or_stdout == "stdout")
        state.stdout_is_device = true;
    else
        state.files[name_or_stdout].device = true;
}

void set_read_chunk(uint16_t bytes) {
    state.read_chunk = bytes;
}
void inject(const Fault& fault) {
    state.faults.push_back(fault);
}
bool fault_hit() {
    return state.fault_hit;
}

std::string standard_output() {
    return state.standard_output;
}
std::string console() {
    return state.console;
}
const std::vector<std::string>& log() {
    return state.log;
}
bool hooks_installed() {
    return state.hooks_installed;
}
bool console_written_with_hooks() {
    return state.console_written_with_hooks;
}

// The map is ordered by handle and handles only grow, so the names come in the order of opening; a
// file opened twice is listed twice.
std::vector<std::string> handles_left_open() {
    std::vector<std::string> names;
    for (const auto& [handle, open] : state.open)
        names.push_back(open.name);
    return names;
}

int run(const std::function<void()>& body) {
    exit_status = -1;
    running = true;
    // setjmp answers 0 at first, and 1 when exit_process jumps back here. The jump runs no
    // destructors, so `body` must not end the process while objects that need theirs are alive in
    // the frames skipped. The status is a global and so survives the jump.
    if (setjmp(exit_jump) == 0) body();
    running = false;
    return exit_status;
}

} // namespace fake

namespace os {

using fake::Op;
using fake::state;
using rt::BreakCase;
using rt::BreakRequest;
using rt::BreakTarget;

uint16_t open_file(const char* name, OpenMode mode, Handle& handle) {
    state.log.push_back(std::string("open ") + name);
    const BreakCase kind = {mode == OpenMode::read_existing ? BreakRequest::open_input
                                                            : BreakRequest::create_output,
                            BreakTarget::may_wait};
    const int begun = fake::begin(Op::open, kind);
    // The gate is told how every open ended, also one given up. `handle` and the file stay
    // untouched.
    if (begun == fake::GIVEN_UP) {
        rt::break_gate::open_ended(false);
        return fake::BREAK_FAILURE;
    }
    auto code = static_cast<uint16_t>(begun);
    auto it = state.files.find(name);
    if (code != 0) {
        // An injected failure opens nothing.
    } else if (mode == OpenMode::read_existing) {
        if (it == state.files.end())
            code = rt::IO_FILE_NOT_FOUND;
        else if (it->second.directory)
            code = rt::IO_ACCESS_DENIED;
    } else if (it != state.files.end() && it->second.directory) {
        code = rt::IO_ACCESS_DENIED;
    } else {
        // Creates a missing file or empties an existing one, but only after begin let the request
        // through: an open given up or made to fail keeps the old bytes.
        state.files[name].bytes.clear();
    }
    if (code == 0) {
        handle = state.next_handle++;
        state.open[handle] = {name, 0};
    }
    fake::finish(code, kind);
    // By now a successful open has stored its handle, and a break noted in finish comes before
    // this call.
    rt::break_gate::open_ended(code == 0);
    return code;
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    state.log.push_back("read " + fake::name_of(handle) + " " + std::to_string(count));
    const BreakCase kind = {BreakRequest::read, fake::target_of(handle)};
    const int begun = fake::begin(Op::read, kind);
    if (begun == fake::GIVEN_UP) return fake::BREAK_FAILURE;
    auto code = static_cast<uint16_t>(begun);
    const std::string* bytes = nullptr;
    size_t* position = nullptr;
    if (handle == 0) {
        bytes = &state.standard_input;
        position = &state.standard_input_pos;
    } else if (auto it = state.open.find(handle); it != state.open.end()) {
        bytes = &state.files[it->second.name].bytes;
        position = &it->second.position;
    } else if (code == 0) {
        code = rt::IO_INVALID_HANDLE;
    }
    if (code == 0) {
        // The smallest limit wins: with 128 asked, a chunk of 3 and 10 bytes left, successive
        // reads get 3, 3, 3, 1 and then 0, the end of the file.
        got = static_cast<uint16_t>(
            std::min<size_t>({count, state.read_chunk, bytes->size() - *position}));
        for (uint16_t i = 0; i < got; ++i)
            buffer[i] = static_cast<uint8_t>((*bytes)[*position + i]);
        *position += got;
    }
    return fake::finish(code, kind);
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    state.log.push_back("write " + fake::name_of(handle) + " " + std::to_string(count));
    const BreakCase kind = {BreakRequest::write, fake::target_of(handle)};
    const int begun = fake::begin(Op::write, kind);
    if (begun == fake::GIVEN_UP) return fake::BREAK_FAILURE;
    auto code = static_cast<uint16_t>(begun);
    written = count;
    // ONE_FEWER is a marker, not a limit: a write of 7 accepts 6, and one of 0 stays at 0. Any
    // other value is a cap, so 3 accepts 3 of 7 bytes, still with code 0.
    if (state.accepted == fake::ONE_FEWER && count > 0)
        written = static_cast<uint16_t>(count - 1);
    else if (state.accepted && state.accepted != fake::ONE_FEWER)
        written = std::min(count, *state.accepted);
    const std::string text(reinterpret_cast<const char*>(bytes), written);
    if (code != 0) {
        // An injected failure writes nothing.
    } else if (handle == 1) {
        state.standard_output += text;
    } else if (auto open = state.open.find(handle); open != state.open.end()) {
        state.files[open->second.name].bytes += text;
    } else {
        code = rt::IO_INVALID_HANDLE;
    }
    return fake::finish(code, kind);
}

uint16_t close_file(Handle handle) {
    state.log.push_back("close " + fake::name_of(handle));
    // The handle goes before any fault is looked at, so a close made to fail still releases it and
    // handles_left_open no longer lists it. The log line comes first because it needs the name.
    const bool known = state.open.erase(handle) == 1;
    const BreakCase kind = {BreakRequest::close, BreakTarget::regular_file};
    auto code = static_cast<uint16_t>(fake::begin(Op::close, kind)); // never given up
    if (code == 0 && !known) code = rt::IO_INVALID_HANDLE;
    return fake::finish(code, kind);
}

bool is_character_device(Handle handle) {
    state.log.push_back("query " + fake::name_of(handle));
    const BreakCase kind = {BreakRequest::device_query, BreakTarget::regular_file};
    const int begun = fake::begin(Op::query, kind);
    if (begun == fake::GIVEN_UP) return false;
    fake::finish(static_cast<uint16_t>(begun), kind);
    // A failed query answers false, the same as for a regular file.
    return begun == 0 && fake::target_of(handle) == BreakTarget::may_wait;
}

bool is_process_handle(Handle handle) {
    return handle <= 4;
}

bool put_report_char(char c) {
    state.log.push_back(std::string("report ") + c);
    const BreakCase kind = {BreakRequest::report_write, fake::target_of(1)};
    // Each character is a request of its own, so a report fault with nth 3 meets the third
    // character.
    const int begun = fake::begin(Op::report, kind);
    if (begun == fake::GIVEN_UP) return false;
    if (begun == 0) state.console += c;
    if (state.hooks_installed) state.console_written_with_hooks = true;
    fake::finish(static_cast<uint16_t>(begun), kind);
    return begun == 0;
}

void install_hooks(BreakHook on_break) {
    state.hooks_installed = true;
    rt::break_gate::install(on_break);
}
void restore_hooks() {
    state.hooks_installed = false;
    rt::break_gate::remove();
}

void exit_process(uint8_t status) {
    // Stored before the jump, which never returns here; run must still be on the stack.
    fake::exit_status = status;
    std::longjmp(fake::exit_jump, 1);
}

} // namespace os
