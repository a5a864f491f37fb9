// The host services on MS-DOS, through interrupt 21h. The program is a .COM file: code, data
// and stack share one 64 KiB segment, so a near pointer is an offset in DS.
//
// DOS error numbers are already the program's codes. The device-error hook (interrupt 24h)
// fails the request that met the failure, without asking the user, and records the device
// error number; the request then reports 150 plus that number. DOS raises a keyboard break
// (interrupt 23h) as a request begins, or while one waits for a device. What the break does
// is the break table's: for a request that it gives up (an open, a create, a read), the
// handler runs the break hook at once, on a stack of its own, so that the request is never
// made; for one that is made in full (a write to a file, a close), it notes the break, which
// the program takes when the request is done.
#include "runtime/break_rules.h"
#include "runtime/host/dos/dos_calls.h"
#include "runtime/io_status.h"
#include "runtime/os_services.h"

#include <stdint.h>

extern "C" {
uint8_t square_device_error;      // set by the interrupt 24h handler: low 5 bits of DI
uint8_t square_device_error_seen; // ... and that it ran
uint8_t square_break_pending;     // a keyboard break came and waits to be taken
uint8_t square_break_in_place;    // the request under way gives way to a break, taken inside it
void square_on_critical_error();  // interrupt 24h handler (dos_handlers.S)
void square_on_keyboard_break();  // interrupt 23h handler (dos_handlers.S)
void square_keyboard_break();     // what the interrupt 23h handler calls
}

namespace os {
namespace {

BreakHook break_hook;
bool hooks_installed;
dos::FarPointer saved_break_vector;
dos::FarPointer saved_critical_vector;
uint32_t device_handles; // bit n: the device query found handle n a character device

// The answer of a request: a device failure noted by the interrupt 24h handler while the
// hook is installed wins over the error DOS gives for the failed request.
uint16_t outcome(const dos::Registers& answer) {
    const bool device_failure = square_device_error_seen != 0;
    square_device_error_seen = 0;
    if (!answer.carry) return 0;
    if (device_failure && hooks_installed) return rt::device_error_code(square_device_error, true);
    return answer.ax;
}

void take_break() {
    if (square_break_pending == 0) return;
    square_break_pending = 0;
    if (break_hook != nullptr) break_hook(); // returns only once the run is ending
}

rt::BreakTarget target(Handle handle) {
    return handle < 32 && (device_handles >> handle & 1) != 0 ? rt::BreakTarget::may_wait
                                                              : rt::BreakTarget::regular_file;
}

// The break table for a request. Breaks reach the program only while its vector is in, and
// so while the run goes on: once the run is ending, the hook itself returns.
rt::BreakEffect break_effect(rt::BreakRequest kind, rt::BreakTarget on, rt::BreakMoment moment) {
    return rt::break_effect(kind, on, moment, rt::RunPhase::running);
}

// One file request, with the keyboard break as the break table has it. A break noted between
// requests comes before this one starts; one that DOS raises at its entry, or as it waits,
// is taken inside it where the table gives the request up, and at its end otherwise, unless
// the table holds it until the caller holds the handle an open made.
[[gnu::always_inline]] inline dos::Registers request(rt::BreakRequest kind, rt::BreakTarget on,
                                                     uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                                                     uint16_t dx = 0) {
    const bool gives_up = rt::gives_up(break_effect(kind, on, rt::BreakMoment::before_start));
    if (gives_up) take_break();
    square_break_in_place = gives_up;
    const dos::Registers answer = dos::call(ax, bx, cx, dx);
    square_break_in_place = 0;
    if (answer.carry || break_effect(kind, on, rt::BreakMoment::once_made) != rt::BreakEffect::held)
        take_break();
    return answer;
}

} // namespace

uint16_t open_file(const char* name, OpenMode mode, Handle& handle) {
    const dos::Registers answer =
        mode == OpenMode::read_existing
            ? request(rt::BreakRequest::open_input, rt::BreakTarget::may_wait, 0x3D00, 0, 0,
                      dos::near(name)) // open, read access
            : request(rt::BreakRequest::create_output, rt::BreakTarget::may_wait, 0x3C00, 0, 0,
                      dos::near(name)); // create, normal attributes
    if (const uint16_t code = outcome(answer)) return code;
    handle = answer.ax;
    return 0;
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    const dos::Registers answer =
        request(rt::BreakRequest::read, target(handle), 0x3F00, handle, count, dos::near(buffer));
    if (const uint16_t code = outcome(answer)) return code;
    got = answer.ax;
    return 0;
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    const dos::Registers answer =
        request(rt::BreakRequest::write, target(handle), 0x4000, handle, count, dos::near(bytes));
    if (const uint16_t code = outcome(answer)) return code;
    written = answer.ax;
    return 0;
}

uint16_t close_file(Handle handle) {
    return outcome(request(rt::BreakRequest::close, rt::BreakTarget::regular_file, 0x3E00, handle));
}

bool is_character_device(Handle handle) {
    const dos::Registers answer =
        request(rt::BreakRequest::query, rt::BreakTarget::regular_file, 0x4400,
                handle); // device information
    outcome(answer);
    const bool device = !answer.carry && (answer.dx & 0x80) != 0;
    if (device && handle < 32) device_handles |= uint32_t{1} << handle;
    return device;
}

bool is_process_handle(Handle handle) {
    return handle <= 4;
}

void put_console_char(char c) {
    dos::call(0x0600, 0, 0, static_cast<uint8_t>(c));
}

void install_hooks(BreakHook on_break) {
    break_hook = on_break;
    square_break_pending = 0;
    saved_break_vector = dos::get_vector(0x23);
    saved_critical_vector = dos::get_vector(0x24);
    dos::set_vector(0x23, square_on_keyboard_break);
    dos::set_vector(0x24, square_on_critical_error);
    hooks_installed = true;
}

void restore_hooks() {
    dos::set_vector(0x23, saved_break_vector);
    dos::set_vector(0x24, saved_critical_vector);
    hooks_installed = false;
    break_hook = nullptr;
}

void exit_process(uint8_t status) {
    dos::exit_with(status);
}

} // namespace os

extern "C" void square_keyboard_break() {
    if (os::break_hook != nullptr) os::break_hook();
}
