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

struct Fault {
    Op op;
    int nth;
    uint16_t code;
    bool persistent;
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
    std::map<int, uint16_t> short_writes;
    std::vector<std::pair<Op, int>> breaks;
    std::map<Op, int> counts;
    int requests = 0; // every request of the run so far
    int failed_request = 0;
    uint16_t failed_request_code = 0;
    bool failed_request_persistent = false;
    int short_request = 0;
    int break_request = 0;
    BreakAt break_request_when = BreakAt::start;
    bool fault_hit = false;
    os::BreakHook hook = nullptr;
    bool console_written_with_hooks = false;
    os::Handle next_handle = 5;
    uint16_t read_chunk = 0xFFFF;
};

State state;
constexpr uint16_t BREAK_FAILURE = rt::IO_GENERAL_FAILURE;
std::jmp_buf exit_jump;
bool running = false;
int exit_status = -1;

// What a break does to the request, as the break table has it for a run that goes on.
rt::BreakEffect break_effect(rt::BreakRequest kind, rt::BreakTarget target, rt::BreakMoment at) {
    return rt::break_effect(kind, target, at, rt::RunPhase::running);
}

// Counts the request and answers the injected code for it, or 0. A break comes first: in
// place of the request when the break table gives it up (when the hook returns, as it does
// once the run is ending, the request fails), otherwise at its end.
uint16_t begin(Op op, rt::BreakRequest kind, rt::BreakTarget target) {
    const int nth = ++state.counts[op];
    const int request = ++state.requests;
    for (const auto& [break_op, break_nth] : state.breaks) {
        if (break_op == op && break_nth == nth && state.hook != nullptr) {
            state.hook();
            return BREAK_FAILURE;
        }
    }
    if (request == state.break_request && state.break_request_when == BreakAt::start &&
        state.hook != nullptr) {
        state.fault_hit = true;
        if (!rt::gives_up(break_effect(kind, target, rt::BreakMoment::before_start))) {
            state.break_request_when = BreakAt::end; // made in full first
        } else {
            state.hook();
            return BREAK_FAILURE;
        }
    }
    if (state.failed_request != 0 &&
        (request == state.failed_request ||
         (state.failed_request_persistent && request > state.failed_request))) {
        state.fault_hit = true;
        return state.failed_request_code;
    }
    for (const Fault& f : state.faults)
        if (f.op == op && (f.nth == nth || (f.persistent && nth > f.nth))) return f.code;
    return 0;
}

// Ends a request that succeeded: a break due at its end is taken now, or, when the break
// table holds it (after an open), at the start of the next request, once the caller holds
// the handle.
uint16_t finish(uint16_t result, rt::BreakRequest kind, rt::BreakTarget target) {
    if (state.requests == state.break_request && state.break_request_when == BreakAt::end &&
        state.hook != nullptr) {
        state.fault_hit = true;
        if (break_effect(kind, target, rt::BreakMoment::once_made) == rt::BreakEffect::held) {
            state.break_request_when = BreakAt::start;
            ++state.break_request;
        } else {
            state.hook();
        }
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

void fail(Op op, int nth, uint16_t code, bool persistent) {
    state.faults.push_back({op, nth, code, persistent});
}
void set_read_chunk(uint16_t bytes) {
    state.read_chunk = bytes;
}
void short_write(int nth, uint16_t accepted) {
    state.short_writes[nth] = accepted;
}
void break_at(Op op, int nth) {
    state.breaks.emplace_back(op, nth);
}
void fail_request(int nth, uint16_t code, bool persistent) {
    state.failed_request = nth;
    state.failed_request_code = code;
    state.failed_request_persistent = persistent;
}
void short_write_request(int nth) {
    state.short_request = nth;
}
void break_at_request(int nth, BreakAt when) {
    state.break_request = nth;
    state.break_request_when = when;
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
    state.log.push_back("read " + std::to_string(handle) + " " + std::to_string(count));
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
    state.log.push_back("write " + std::to_string(handle) + " " + std::to_string(count));
    const int nth = state.counts[Op::write] + 1;
    const rt::BreakTarget target = fake::target_of(handle);
    if (uint16_t code = fake::begin(Op::write, rt::BreakRequest::write, target)) return code;
    written = count;
    if (auto it = state.short_writes.find(nth); it != state.short_writes.end())
        written = std::min(count, it->second);
    if (state.requests == state.short_request && count > 0) {
        state.fault_hit = true;
        written = static_cast<uint16_t>(count - 1);
    }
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
    state.log.push_back("close " + std::to_string(handle));
    const bool known = state.open.erase(handle) == 1;
    constexpr auto file = rt::BreakTarget::regular_file;
    if (uint16_t code = fake::begin(Op::close, rt::BreakRequest::close, file)) return code;
    if (!known) return rt::IO_INVALID_HANDLE;
    return fake::finish(0, rt::BreakRequest::close, file);
}

bool is_character_device(Handle handle) {
    state.log.push_back("query " + std::to_string(handle));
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
}
void restore_hooks() {
    state.hook = nullptr;
}

void exit_process(uint8_t status) {
    fake::exit_status = status;
    std::longjmp(fake::exit_jump, 1);
}

} // namespace os
