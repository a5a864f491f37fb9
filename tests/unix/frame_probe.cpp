// A small program over the real host that drives the run-time frame from its command line,
// for end-to-end tests of what only a real process shows: exit status, report bytes, files
// left behind, and keyboard breaks.
//
//   frame_probe copy       copies "in.txt" to "out.txt" through the two standard channels,
//                          checking after every step; ends with halt(0)
//   frame_probe error N    writes "pending" to "out.txt" and ends with run_error(N)
#include "runtime/run_control.h"

#include <stdlib.h>
#include <string.h>

namespace {

constexpr rt::ErrorLocation OPEN_IN = {0, 0x0010};
constexpr rt::ErrorLocation OPEN_OUT = {0, 0x0020};
constexpr rt::ErrorLocation COPY = {0, 0x0030};
constexpr rt::ErrorLocation CLOSE_IN = {0, 0x0040};
constexpr rt::ErrorLocation CLOSE_OUT = {0, 0x0050};
constexpr rt::ErrorLocation FAILED = {0, 0x1234};

text::ScanAnswer copy_bytes(void*, const uint8_t* bytes, uint16_t count) {
    text::put_bytes(rt::standard_output, bytes, count);
    text::end_statement(rt::standard_output);
    return {count, false};
}

} // namespace

int main(int argc, char** argv) {
    rt::start_up();
    text::bind(rt::standard_output, "out.txt");
    if (argc == 3 && strcmp(argv[1], "error") == 0) {
        text::open_for_writing(rt::standard_output);
        text::put_bytes(rt::standard_output, reinterpret_cast<const uint8_t*>("pending"), 7);
        rt::run_error(static_cast<uint16_t>(atoi(argv[2])), FAILED);
    }
    text::bind(rt::standard_input, "in.txt");
    text::open_for_reading(rt::standard_input);
    rt::check_io(OPEN_IN);
    text::open_for_writing(rt::standard_output);
    rt::check_io(OPEN_OUT);
    text::scan_input(rt::standard_input, copy_bytes, nullptr);
    rt::check_io(COPY);
    text::close(rt::standard_input);
    rt::check_io(CLOSE_IN);
    text::close(rt::standard_output);
    rt::check_io(CLOSE_OUT);
    rt::halt(0);
}
