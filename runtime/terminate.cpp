#include "runtime/os_services.h"
#include "runtime/run_control.h"

namespace rt {
namespace {

// "Runtime error NNN at SSSS:OOOO." and CR LF, one character per request. There is nothing
// left to report a failure to, but the first character that is not written ends the line:
// whoever reads it gets the beginning of the true line, never one with a character missing,
// which could name another code or step.
// Four upper-case hexadecimal digits of `word` at `at`.
void put_hex(char* at, uint16_t word) {
    for (int digit = 3; digit >= 0; --digit) {
        at[digit] = "0123456789ABCDEF"[word & 0xF];
        word = static_cast<uint16_t>(word >> 4);
    }
}

void put_report(uint8_t code, ErrorLocation location) {
    char line[] = "Runtime error NNN at SSSS:OOOO.\r\n";
    line[14] = static_cast<char>('0' + code / 100);
    line[15] = static_cast<char>('0' + code / 10 % 10);
    line[16] = static_cast<char>('0' + code % 10);
    put_hex(&line[21], location.segment);
    put_hex(&line[26], location.offset);
    for (const char* c = line; *c != '\0' && os::put_report_char(*c); ++c) {
    }
}

[[noreturn]] void terminate(uint16_t code, ErrorLocation location) {
    terminating = true;
    exit_code = code;
    error_location = location;

    // Results are not examined: a channel already closed only sets io_status to 103, and
    // the output channel writes what is still pending before its handle goes.
    text::close(standard_input);
    text::close(standard_output);

    os::restore_hooks();

    const uint8_t status = static_cast<uint8_t>(exit_code);
    if (error_location.segment != 0 || error_location.offset != 0)
        put_report(status, error_location);
    os::exit_process(status);
}

} // namespace

void halt(uint16_t code) {
    terminate(code, {0, 0});
}

void run_error(uint16_t code, ErrorLocation location) {
    terminate(code, location);
}

} // namespace rt
