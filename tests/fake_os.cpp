#include "fake_os.h"

#include "runtime/break_rules.h"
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
    os::BreakHook hook = nullptr;
    rt::RunPhase phase = rt::RunPhase::ending;
    bool break_at_end = false;        // the request under way meets a break once it is done
    bool break_at_start = false;      // a break held since an open meets the next request
    std::optional<uint16_t> accepted; // what the write under way accepts, at most
    bool console_written_with_hooks = false;
    os::Handle next_handle = 5;
    uint16_t read_chunk = 0xFFFF;
};

State state;
constexpr uint16_t BREAK_FAILURE = rt::IO_GENERAL_FAILURE;
std::jmp_buf exit_jump;
bool running = false;
int exit_status = -1;

// Runs the break hook, which returns only once the run is ending; the break is remembered.
void take_break() {
    if (state.hook != nullptr) state.hook();
    state.phase = rt::RunPhase::given_up;
}

// A break meets the request at `moment`, as the break table says: answers true when the
// request gives up and fails. A break that the table takes at the end of the request is
// noted for it, and one that it holds, for the next request.
bool meets_break(rt::BreakRequest kind, rt::BreakTarget target, rt::BreakMoment moment) {
    auto effect = rt::break_effect(kind, target, moment, state.phase);
    if (effect == rt::BreakEffect::ends_run) {
        take_break();
        effect = rt::break_effect(kind, target, moment, state.phase);
    }
    switch (effect) {
    case rt::BreakEffect::ends_run_after:
        if (moment == rt::BreakMoment::once_made)
            take_break();
        else
            state.break_at_end = true;
        return false;
    case rt::BreakEffect::held:
        state.break_at_start = true;
        return false;
    default:
        // Once the run is ending: it fails, or it is made (none, or if_ready: the fake's
        // requests never wait); the break is remembered.
        if (state.phase != rt::RunPhase::running) state.phase = rt::RunPhase::given_up;
        return rt::gives_up(effect);
    }
}

bool meets(const Fault& fault, Op op, int nth_of_op, int request) {
    if (fault.op && *fault.op != op) return false;
    const int nth = fault.op ? nth_of_op : request;
    return nth == fault.nth ||
           (fault.persistent && fault.what == Happens::fails && nth > fault.nth);
}

// Counts the request and answers the injected code for it, or 0. A break comes first.
uint16_t begin(Op op, rt::BreakRequest kind, rt::BreakTarget target) {
    const int nth_of_op = ++state.counts[op];
    const int request = ++state.requests;
    state.break_at_end = false;
    state.accepted.reset();
    if (state.break_at_start) {
        state.break_at_start = false;
        if (meets_break(kind, target, rt::BreakMoment::before_start)) return BREAK_FAILURE;
    }
    for (const Fault& fault : state.faults) {
        if (!meets(fault, op, nth_of_op, request)) continue;
        state.fault_hit = true;
        switch (fault.what) {
        case Happens::break_before_start:
            if (meets_break(kind, target, rt::BreakMoment::before_start)) return BREAK_FAILURE;
            break;
        case Happens::break_while_waiting:
            if (meets_break(kind, target, rt::BreakMoment::while_waiting)) return BREAK_FAILURE;
            break;
        case Happens::break_once_made:
            state.break_at_end = true;
            break;
        case Happens::fails:
            return fault.code;
        case Happens::short_write:
            state.accepted = fault.code;
            break;
        }
    }
    return 0;
}

// Ends a request that succeeded: a break due at its end meets it now.
uint16_t finish(uint16_t result, rt::BreakRequest kind, rt::BreakTarget target) {
    if (state.break_at_end) {
        state.break_at_end = false;
        meets_break(kind, target, rt::BreakMoment::once_made);
    }
    return result;
}

// The files of the fake are regular files, unless marked as character devices.
rt::BreakTarget target_of(os::Handle handle) {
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
}

void set_file(const std::string& name, const std::string& bytes) {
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
    return state.hook != nullptr;
}
bool console_written_with_hooks() {
    return state.console_written_with_hooks;
}

std::vector<std::string> handles_left_open() {
    std::vector<std::string> names;
    for (const auto& [handle, open] : state.open)
        names.push_back(open.name);
    return names;
}

int run(const std::function<void()>& body) {
    exit_status = -1;
    running = true;
    if (setjmp(exit_jump) == 0) body();
    running = false;
    return exit_status;
}

} // namespace fake

namespace os {

using fake::Op;
using fake::state;

uint16_t open_file(const char* name, OpenMode mode, Handle& handle) {
    state.log.push_back(std::string("open ") + name);
    const auto kind = mode == OpenMode::read_existing ? rt::BreakRequest::open_input
                                                      : rt::BreakRequest::create_output;
    if (uint16_t code = fake::begin(Op::open, kind, rt::BreakTarget::may_wait)) return code;
    auto it = state.files.find(name);
    if (mode == OpenMode::read_existing) {
        if (it == state.files.end()) return rt::IO_FILE_NOT_FOUND;
        if (it->second.directory) return rt::IO_ACCESS_DENIED;
    } else {
        if (it != state.files.end() && it->second.directory) return rt::IO_ACCESS_DENIED;
        state.files[name].bytes.clear();
    }
    handle = state.next_handle++;
    state.open[handle] = {name, 0};
    return fake::finish(0, kind, rt::BreakTarget::may_wait);
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    state.log.push_back("read " + fake::name_of(handle) + " " + std::to_string(count));
    const rt::BreakTarget target = fake::target_of(handle);
    if (uint16_t code = fake::begin(Op::read, rt::BreakRequest::read, target)) return code;
    const std::string* bytes = nullptr;
    size_t* position = nullptr;
    if (handle == 0) {
        bytes = &state.standard_input;
        position = &state.standard_input_pos;
    } else if (auto it = state.open.find(handle); it != state.open.end()) {
        bytes = &state.files[it->second.name].bytes;
        position = &it->second.position;
    } else {
        return rt::IO_INVALID_HANDLE;
    }
    got = static_cast<uint16_t>(
        std::min<size_t>({count, state.read_chunk, bytes->size() - *position}));
    for (uint16_t i = 0; i < got; ++i)
        buffer[i] = static_cast<uint8_t>((*bytes)[*position + i]);
    *position += got;
    return fake::finish(0, rt::BreakRequest::read, target);
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    state.log.push_back("write " + fake::name_of(handle) + " " + std::to_string(count));
    const rt::BreakTarget target = fake::target_of(handle);
    if (uint16_t code = fake::begin(Op::write, rt::BreakRequest::write, target)) return code;
    written = count;
    if (state.accepted == fake::ONE_FEWER && count > 0)
        written = static_cast<uint16_t>(count - 1);
    else if (state.accepted && state.accepted != fake::ONE_FEWER)
        written = std::min(count, *state.accepted);
    const std::string text(reinterpret_cast<const char*>(bytes), written);
    if (handle == 1) {
        state.standard_output += text;
    } else if (auto open = state.open.find(handle); open != state.open.end()) {
        state.files[open->second.name].bytes += text;
    } else {
        return rt::IO_INVALID_HANDLE;
    }
    return fake::finish(0, rt::BreakRequest::write, target);
}

uint16_t close_file(Handle handle) {
    state.log.push_back("close " + fake::name_of(handle));
    const bool known = state.open.erase(handle) == 1;
    constexpr auto file = rt::BreakTarget::regular_file;
    if (uint16_t code = fake::begin(Op::close, rt::BreakRequest::close, file)) return code;
    if (!known) return rt::IO_INVALID_HANDLE;
    return fake::finish(0, rt::BreakRequest::close, file);
}

bool is_character_device(Handle handle) {
    state.log.push_back("query " + fake::name_of(handle));
    constexpr auto file = rt::BreakTarget::regular_file;
    if (fake::begin(Op::query, rt::BreakRequest::query, file) != 0) return false;
    fake::finish(0, rt::BreakRequest::query, file);
    return fake::target_of(handle) == rt::BreakTarget::may_wait;
}

bool is_process_handle(Handle handle) {
    return handle <= 4;
}

void put_console_char(char c) {
    state.console += c;
    if (state.hook != nullptr) state.console_written_with_hooks = true;
}

void install_hooks(BreakHook on_break) {
    state.hook = on_break;
    state.phase = rt::RunPhase::running;
}
void restore_hooks() {
    state.hook = nullptr;
    if (state.phase == rt::RunPhase::running) state.phase = rt::RunPhase::ending;
}

void exit_process(uint8_t status) {
    fake::exit_status = status;
    std::longjmp(fake::exit_jump, 1);
}

} // namespace os
