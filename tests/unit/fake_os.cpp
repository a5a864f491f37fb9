// The fake that stands in for the whole seam (os_services.h): the program's own codes are its
// host errors, and its handles are numbers of its own from 5 on.
#include "fake_state.h"
#include "runtime/io_status.h"

namespace fake {
namespace {

// The lowest handle from 5 on that no open file has.
os::Handle free_handle() {
    // Starting at 5 keeps opened files clear of is_process_handle, which claims 0 to 4. A freed
    // number is used again: with 5 and 6 open, closing 5 makes the next open answer 5.
    os::Handle handle = 5;
    while (state.open.count(handle) != 0)
        ++handle;
    return handle;
}

// What a request on the files met, as the program's code.
uint16_t code_of_fs(Fs result) {
    switch (result) {
    case Fs::ok:
        return 0;
    case Fs::not_found:
        return rt::IO_FILE_NOT_FOUND;
    case Fs::is_directory:
        return rt::IO_ACCESS_DENIED;
    case Fs::bad_handle:
        break;
    }
    return rt::IO_INVALID_HANDLE;
}

// What a request that a break gave up answers, as the program's code.
uint16_t break_failure_code() {
    return rt::IO_GENERAL_FAILURE;
}

} // namespace

const std::vector<uint16_t>& host_errors() {
    static const std::vector<uint16_t> codes = {2, 3, 4, 5, 6, 31, 101, 150, 152, 160, 161, 162};
    return codes;
}

// Injected errors are already the program's codes here, so the op makes no difference.
uint16_t code_of(uint16_t error, Op) {
    return error;
}

// This fake keeps nothing outside the shared state, which reset has just made new.
void reset_fake() {}

} // namespace fake

namespace os {

using fake::Op;
using fake::state;
using rt::BreakCase;
using rt::BreakRequest;
using rt::BreakTarget;

uint16_t open_file(const char* name, OpenMode mode, Handle& handle) {
    state.log.push_back(std::string("open ") + name);
    const bool reading = mode == OpenMode::read_existing;
    const BreakCase kind = {reading ? BreakRequest::open_input : BreakRequest::create_output,
                            BreakTarget::waitable};
    uint16_t code = 0; // an injected failure opens nothing
    const Handle opened = fake::free_handle();
    if (!fake::request(Op::open, kind, code, [&] {
            code = fake::code_of_fs(fake::open_file(name, reading, false, opened));
        })) {
        rt::break_gate::open_ended(false);
        return fake::break_failure_code();
    }
    if (code == 0) handle = opened;
    rt::break_gate::open_ended(code == 0);
    return code;
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    state.log.push_back("read " + fake::name_of(handle) + " " + std::to_string(count));
    const BreakCase kind = {BreakRequest::read, fake::target_of(handle)};
    uint16_t code = 0;
    if (!fake::request(Op::read, kind, code, [&] {
            code = fake::code_of_fs(fake::read_file(handle, buffer, count, got));
        }))
        return fake::break_failure_code();
    return code;
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    state.log.push_back("write " + fake::name_of(handle) + " " + std::to_string(count));
    const BreakCase kind = {BreakRequest::write, fake::target_of(handle)};
    uint16_t code = 0; // an injected failure writes nothing
    if (!fake::request(Op::write, kind, code, [&] {
            code = fake::code_of_fs(fake::write_file(handle, bytes, count, written));
        }))
        return fake::break_failure_code();
    return code;
}

uint16_t close_file(Handle handle) {
    state.log.push_back("close " + fake::name_of(handle));
    const bool known = state.open.erase(handle) == 1;
    const BreakCase kind = {BreakRequest::close, BreakTarget::regular_file};
    uint16_t code = 0;
    fake::request(Op::close, kind, code, [] {}); // never given up
    if (code == 0 && !known) code = rt::IO_INVALID_HANDLE;
    return code;
}

bool is_character_device(Handle handle) {
    state.log.push_back("query " + fake::name_of(handle));
    const BreakCase kind = {BreakRequest::device_query, BreakTarget::regular_file};
    uint16_t code = 0;
    if (!fake::request(Op::query, kind, code, [] {})) return false;
    return code == 0 && fake::target_of(handle) == BreakTarget::waitable;
}

// Neither logged nor counted, so it does not shift the nth of a fault.
bool is_process_handle(Handle handle) {
    return handle <= 4;
}

bool put_report_char(char c) {
    state.log.push_back(std::string("report ") + c);
    const BreakCase kind = {BreakRequest::report_write, fake::target_of(1)};
    uint16_t code = 0;
    if (!fake::request(Op::report, kind, code, [&] { fake::put_report(c); })) return false;
    return code == 0;
}

void install_hooks(BreakHook on_break) {
    rt::break_gate::install(on_break);
}

void restore_hooks() {
    rt::break_gate::remove();
}

// Does not return: end_run jumps back into run, which answers the status.
void exit_process(uint8_t status) {
    fake::end_run(status);
}

} // namespace os
