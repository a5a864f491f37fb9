#include "runtime/os_services.h"
#include "runtime/run_control.h"

namespace rt {
namespace {

void put_text(const char* text) {
    while (*text != '\0')
        os::put_console_char(*text++);
}

void put_hex4(uint16_t word) {
    for (int shift = 12; shift >= 0; shift -= 4)
        os::put_console_char("0123456789ABCDEF"[(word >> shift) & 0xF]);
}

// "Runtime error NNN at SSSS:OOOO." and CR LF, one character per request; the answers are
// not looked at, since there is nothing left to report a failure to.
void put_report(uint8_t code, ErrorLocation location) {
    put_text("Runtime error ");
    os::put_console_char(static_cast<char>('0' + code / 100));
    os::put_console_char(static_cast<char>('0' + code / 10 % 10));
    os::put_console_char(static_cast<char>('0' + code % 10));
    put_text(" at ");
    put_hex4(location.segment);
    os::put_console_char(':');
    put_hex4(location.offset);
    put_text(".\r\n");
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
