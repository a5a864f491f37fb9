// A test program for the two MS-DOS hooks, which DOSBox never raises by itself: it invokes
// them as DOS would. The letter after the program's name picks the test.
//
//   HOOKTEST B   a keyboard break (interrupt 23h) between requests, with output pending: the
//                next request takes it; the run must end with exit status 255, no report, and
//                "pending" in HOOKOUT.TXT
//   HOOKTEST W   a keyboard break that DOS raises during the write of the pending output at
//                the close: the write is made and the break taken at its end, so again 255,
//                no report and "pending" in HOOKOUT.TXT
//   HOOKTEST C   a device failure "not ready" (interrupt 24h, device error 2), then a failed
//                open: the hook must answer "fail" and the open report 152
//   HOOKTEST V   a failed open, whose report must be written with the caller's own interrupt
//                23h and 24h vectors back in place: the report 002, and exit status 2, or 5
//                when either vector differed from the caller's at the report's first character
// Any other end (exit status 1 to 5) means the hook did not do its part.
#include "runtime/host/dos/dos_calls.h"
#include "runtime/os_services.h"
#include "runtime/run_control.h"

extern "C" {
uint8_t hooktest_break_on_write; // the next write request raises interrupt 23h first
uint8_t hooktest_check_vectors;  // the next character output compares the two vectors ...
dos::FarPointer hooktest_caller_vectors[2]; // ... with the caller's 23h and 24h
uint8_t hooktest_vectors_wrong;             // ... and found one that differs: the exit status is 5
dos::FarPointer hooktest_old_int21;         // DOS's own handler
void hooktest_int21();                      // hooktest_int21.S
}

namespace {

void hook_int21() {
    hooktest_old_int21 = dos::get_vector(0x21);
    dos::set_vector(0x21, hooktest_int21);
}

void open_pending_output() {
    text::bind(rt::standard_output, "HOOKOUT.TXT");
    text::open_for_writing(rt::standard_output);
    rt::check_io({0, 0x0001});
    text::put_bytes(rt::standard_output, reinterpret_cast<const uint8_t*>("pending"), 7);
}

} // namespace

extern "C" int main() {
    // The command tail in the program segment prefix: a length at 80h, then " B" or " C".
    char test;
    asm volatile("movb 0x82, %0" : "=q"(test));
    if (test == 'V') {
        // The caller's vectors, as they are before the program puts its hooks in.
        hooktest_caller_vectors[0] = dos::get_vector(0x23);
        hooktest_caller_vectors[1] = dos::get_vector(0x24);
        hook_int21();
        hooktest_check_vectors = 1;
    }
    rt::start_up();

    if (test == 'B') {
        open_pending_output();
        asm volatile("int $0x23" ::: "memory");
        os::is_character_device(1); // the next request
        rt::halt(1);
    }
    if (test == 'W') {
        open_pending_output();
        hook_int21();
        hooktest_break_on_write = 1;
        text::close(rt::standard_output);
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
    if (test == 'V') {
        text::bind(rt::standard_input, "MISSING.TXT");
        text::open_for_reading(rt::standard_input);
        rt::check_io({0, 0x000C});
        rt::halt(3);
    }
    rt::halt(4);
}
