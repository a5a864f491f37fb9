// The files, the log and the fault injector that both fakes share.
#include "fake_state.h"

#include <algorithm>
#include <csetjmp>

namespace fake {

// Keeps an in-memory file system, a request log and a list of faults in one global state, and
// plays requests against them. A fake logs a request, calls begin, does the work through
// open_file, read_file or write_file and then calls finish, which is skipped when begin answered
// GIVEN_UP. Between them, begin and finish bring on a keyboard break at the moment a fault asks
// for. A test calls reset before it sets up files and faults, since reset drops both along with
// the counts, and reads the results back afterwards.
State state;

namespace {

namespace gate = rt::break_gate;

// Filled by run and used by end_run, so a run can be ended only while run's body is under way.
std::jmp_buf exit_jump;
// Real statuses are 0 to 255, so -1 is free to mean that the body returned.
int exit_status = -1;

// A keyboard break comes: the host's handler notes it, as every host's does.
void break_comes() {
    square_break_pending = 1;
}

// With op read, nth 2 and persistent set, reads 2, 3 and so on fail, and opens in between neither
// match nor count. Breaks and short writes hit the nth request only, whatever persistent says.
bool meets(const Fault& fault, Op op, int nth_of_op, int request) {
    if (fault.op && *fault.op != op) return false;
    const int nth = fault.op ? nth_of_op : request;
    return nth == fault.nth ||
           (fault.persistent && fault.what == Happens::fails && nth > fault.nth);
}

} // namespace

// What the faults injected for the request under way do to it. The fakes' requests never have
// to wait: one that may is made at once, also after a late break.
Meeting meet(Op op) {
    const int nth_of_op = ++state.counts[op];
    const int request = ++state.requests;
    Meeting meeting;
    state.accepted.reset();
    for (const Fault& fault : state.faults) {
        if (!meets(fault, op, nth_of_op, request)) continue;
        state.fault_hit = true;
        switch (fault.what) {
        case Happens::break_before_start:
            meeting.break_before = true;
            break;
        case Happens::break_while_waiting:
            meeting.break_waiting = meeting.waits = true;
            break;
        case Happens::break_once_made:
            meeting.break_at_end = true;
            break;
        case Happens::fails:
            if (meeting.injected == 0) meeting.injected = fault.code;
            break;
        case Happens::short_write:
            state.accepted = fault.code;
            break;
        }
    }
    if (meeting.break_before) break_comes();
    return meeting;
}

rt::Tried FakeTry::try_once(rt::break_gate::Start start) {
    if (meeting.break_waiting) {
        // A request that a break gives up as it waits is interrupted; one that is made whatever
        // comes takes the break once it is made.
        meeting.break_waiting = false;
        break_comes();
        if (start != rt::break_gate::Start::plain) return rt::Tried::interrupted;
    }
    make();
    if (meeting.break_at_end) {
        meeting.break_at_end = false;
        break_comes();
    }
    return rt::Tried::made;
}

rt::BreakTarget target_of(long key) {
    bool device = key == 1 && state.stdout_is_device;
    if (auto it = state.open.find(key); it != state.open.end())
        device = state.files[it->second.name].device;
    return device ? rt::BreakTarget::waitable : rt::BreakTarget::regular_file;
}

std::string name_of(long key) {
    if (auto it = state.open.find(key); it != state.open.end()) return it->second.name;
    if (key == 0) return "stdin";
    if (key == 1) return "stdout";
    return "handle " + std::to_string(key);
}

Fs open_file(const std::string& name, bool reading, bool directory_for_reading, long key) {
    auto it = state.files.find(name);
    if (reading) {
        if (it == state.files.end()) return Fs::not_found;
        if (it->second.directory && !directory_for_reading) return Fs::is_directory;
    } else if (it != state.files.end() && it->second.directory) {
        return Fs::is_directory;
    } else {
        // Creates a missing file or empties an existing one; a device mark survives, as only the
        // bytes are cleared.
        state.files[name].bytes.clear();
    }
    state.open[key] = {name, 0, !reading};
    return Fs::ok;
}

Fs read_file(long key, uint8_t* buffer, uint16_t count, uint16_t& got) {
    const std::string* bytes = &state.standard_input;
    size_t* position = &state.standard_input_pos;
    if (auto it = state.open.find(key); it != state.open.end()) {
        if (it->second.writable) return Fs::bad_handle;
        bytes = &state.files[it->second.name].bytes;
        position = &it->second.position;
    } else if (key != 0) {
        return Fs::bad_handle;
    }
    // With 10 bytes left, a count of 128 and a read_chunk of 4, got is 4. At the end of the bytes
    // got is 0 and the answer is still ok.
    got = static_cast<uint16_t>(
        std::min<size_t>({count, state.read_chunk, bytes->size() - *position}));
    for (uint16_t i = 0; i < got; ++i)
        buffer[i] = static_cast<uint8_t>((*bytes)[*position + i]);
    *position += got;
    return Fs::ok;
}

Fs write_file(long key, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    written = count;
    // A count of 5 becomes 4 under ONE_FEWER, and 2 when accepted is 2. Taken as a plain limit,
    // ONE_FEWER (0xFFFF) would cut nothing.
    if (state.accepted == ONE_FEWER && count > 0)
        written = static_cast<uint16_t>(count - 1);
    else if (state.accepted && state.accepted != ONE_FEWER)
        written = std::min(count, *state.accepted);
    const std::string text(reinterpret_cast<const char*>(bytes), written);
    if (auto open = state.open.find(key); open != state.open.end() && open->second.writable)
        state.files[open->second.name].bytes += text;
    else if (key == 1 && open == state.open.end())
        state.standard_output += text;
    else
        return Fs::bad_handle;
    return Fs::ok;
}

void put_report(char c) {
    state.console += c;
    if (hooks_installed()) state.console_written_with_hooks = true;
}

void end_run(uint8_t status) {
    exit_status = status;
    // Execution resumes in run with setjmp answering 1, so the body is not started again.
    std::longjmp(exit_jump, 1);
}

void reset() {
    state = State{};
    reset_fake();
    // No hook, a run that is not going on, and no break noted.
    gate::install(nullptr);
    gate::remove();
    gate::forget();
}

void set_file(const std::string& name, const std::string& bytes) {
    state.files[name].bytes = bytes;
}

std::optional<std::string> file(const std::string& name) {
    auto it = state.files.find(name);
    // Tells a missing file from an empty one.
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
    return gate::hook_installed();
}

bool console_written_with_hooks() {
    return state.console_written_with_hooks;
}

std::vector<std::string> handles_left_open() {
    std::vector<std::string> names;
    for (const auto& [key, open] : state.open)
        names.push_back(open.name);
    return names;
}

int run(const std::function<void()>& body) {
    exit_status = -1;
    if (setjmp(exit_jump) == 0) body();
    return exit_status;
}

} // namespace fake
