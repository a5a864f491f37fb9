// A test program for the two MS-DOS hooks, which DOSBox never raises by itself: it invokes
// them as DOS would. The letter after the program's name picks the test.
//
//   HOOKTEST B   a keyboard break (interrupt 23h) with output pending: the run must end
//                with exit status 255, no report, and "pending" in HOOKOUT.TXT
//   HOOKTEST C   a device failure "not ready" (interrupt 24h, device error 2), then a failed
//                open: the hook must answer "fail" and the open report 152
// Any other end (exit status 1 to 4) means the hook did not do its part.
#include "runtime/run_control.h"

extern "C" int main() {
    rt::start_up();
    // The command tail in the program segment prefix: a length at 80h, then " B" or " C".
    char test;
    asm volatile("movb 0x82, %0" : "=q"(test));

    if (test == 'B') {
        text::bind(rt::standard_output, "HOOKOUT.TXT");
        text::open_for_writing(rt::standard_output);
        rt::check_io({0, 0x0001});
        text::put_bytes(rt::standard_output, reinterpret_cast<const uint8_t*>("pending"), 7);
        asm volatile("int $0x23" ::: "memory");
        rt::halt(1);
    }
    if (test == 'C') {
        uint16_t action;
        asm volatile("int $0x24" : "=a"(action) : "a"(0), "D"(uint16_t{2}) : "memory");
        if ((action & 0xFF) != 3) rt::halt(2);
        text::bind(rt::standard_input, "MISSING.TXT");
        text::open_for_reading(rt::standard_input);
        rt::check_io({0, 0x000C});
        rt::halt(3);
    }
    rt::halt(4);
}
