#include "runtime/run_control.h"

#include "runtime/os_services.h"

namespace rt {

uint16_t io_status;
uint16_t exit_code;
ErrorLocation error_location;
bool terminating;
// A section of their own, which a start-up that clears the uninitialised data itself (the
// MS-DOS program's) leaves out: every field of both is set before one is read.
[[gnu::section(".bss.channels")]] text::TextChannel standard_input;
[[gnu::section(".bss.channels")]] text::TextChannel standard_output;

namespace {

void on_keyboard_break() {
    // A break that arrives while the run is already ending only fails the request it
    // interrupted; the termination under way goes on.
    if (!terminating) halt(255);
}

} // namespace

void start_up() {
    io_status = 0;
    exit_code = 0;
    error_location = {0, 0};
    terminating = false;

    // Binding sets every field of a channel afresh, before a break can make the termination
    // look at them: so the channels' memory need hold nothing when the program starts. The
    // results of the opens are not looked at: a missing standard handle only shows when it
    // is used.
    text::bind(standard_input, "");
    text::bind(standard_output, "");
    os::install_hooks(on_keyboard_break);
    text::open_for_reading(standard_input);
    text::open_for_writing(standard_output);
}

} // namespace rt
