// The host services on MS-DOS, through interrupt 21h. The program is a .COM file: code, data
// and stack share one 64 KiB segment, so a near pointer is an offset in DS.
//
// DOS error numbers are already the program's codes. The device-error hook (interrupt 24h)
// fails the request that met the failure, without asking the user, and records the device
// error number; the request then reports 150 plus that number. DOS raises a keyboard break
// (interrupt 23h) as a request begins, or while one waits for a device; the program takes it
// at the break gate (runtime/break_gate.h). In a request that a break gives up (an open, a
// create, a read), the handler takes it at once, on a stack of its own, so that the request is
// never made; in one that is made in full (a write to a file, a close), it notes the break,
// which the gate takes when the request is done.
#include "runtime/break_gate.h"
#include "runtime/host/dos/dos_calls.h"
#include "runtime/io_status.h"
#include "runtime/os_services.h"
#include "runtime/request_loop.h"

#include <stdint.h>

extern "C" {
uint8_t square_device_error;      // set by the interrupt 24h handler: low 5 bits of DI
uint8_t square_device_error_seen; // ... and that it ran
uint8_t square_break_in_place;    // a break in the request under way gives it up, inside it
void square_on_critical_error();  // interrupt 24h handler (dos_handlers.S)
void square_on_keyboard_break();  // interrupt 23h handler (dos_handlers.S)
void square_keyboard_break();     // what the interrupt 23h handler calls in place
}

namespace os {
namespace {

using rt::BreakCase;
using rt::BreakRequest;
using rt::BreakTarget;
namespace gate = rt::break_gate;

bool hooks_installed;
dos::FarPointer saved_break_vector;
dos::FarPointer saved_critical_vector;
uint32_t device_handles; // bit n: the device query found handle n a character device
BreakCase under_way;     // the request a break in place gives up

constexpr uint16_t DEVICE_INFORMATION = 0x4400; // IOCTL: the device information word in DX

// The answer of a request: a device failure noted by the interrupt 24h handler while the
// hook is installed wins over the error DOS gives for the failed request.
uint16_t outcome(const dos::Registers& answer) {
    const bool device_failure = square_device_error_seen != 0;
    square_device_error_seen = 0;
    if (!answer.carry) return 0;
    if (device_failure && hooks_installed) return rt::device_error_code(square_device_error, true);
    return answer.ax;
}

BreakTarget target(Handle handle) {
    return handle < 32 && (device_handles >> handle & 1) != 0 ? BreakTarget::waitable
                                                              : BreakTarget::regular_file;
}

dos::Registers answer; // what DOS answered to the last request, for its caller to read

// One request of interrupt 21h as the request loop (runtime/request_loop.h) makes it: a break
// that DOS raises at its entry, or as it waits, is taken inside it where the gate gives it up
// (square_keyboard_break), and once it is done otherwise. DOS gives nothing up of its own, so
// every try is made.
struct DosCall : rt::NeverWaits {
    uint16_t ax, bx, cx, dx;
    uint16_t code; // the outcome, taken before the gate's last step, which may end the run

    rt::Tried try_once(gate::Start start) {
        square_break_in_place = start != gate::Start::plain;
        answer = dos::call(ax, bx, cx, dx);
        square_break_in_place = 0;
        code = outcome(answer);
        return rt::Tried::made;
    }
};

// Makes one request: answers its outcome; `answer` holds what DOS answered in AX and DX.
uint16_t request(BreakCase kind, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    under_way = kind; // before a break can come in place, which gives it up
    DosCall call = {{}, ax, bx, cx, dx, 0};
    rt::make_request(kind, call);
    return call.code;
}

} // namespace

uint16_t open_file(const char* name, OpenMode mode, Handle& handle) {
    const uint16_t code =
        mode == OpenMode::read_existing
            ? request({BreakRequest::open_input, BreakTarget::waitable}, 0x3D00, 0, 0,
                      dos::near(name)) // open, read access
            : request({BreakRequest::create_output, BreakTarget::waitable}, 0x3C00, 0, 0,
                      dos::near(name)); // create, normal attributes
    if (code == 0) handle = answer.ax;
    gate::open_ended(code == 0);
    return code;
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    const uint16_t code =
        request({BreakRequest::read, target(handle)}, 0x3F00, handle, count, dos::near(buffer));
    if (code != 0) return code;
    got = answer.ax;
    return 0;
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    const uint16_t code =
        request({BreakRequest::write, target(handle)}, 0x4000, handle, count, dos::near(bytes));
    if (code != 0) return code;
    written = answer.ax;
    return 0;
}

uint16_t close_file(Handle handle) {
    return request({BreakRequest::close, BreakTarget::regular_file}, 0x3E00, handle);
}

bool is_character_device(Handle handle) {
    const bool device = request({BreakRequest::device_query, BreakTarget::regular_file},
                                DEVICE_INFORMATION, handle) == 0 &&
                        (answer.dx & 0x80) != 0;
    if (device && handle < 32) device_handles |= uint32_t{1} << handle;
    return device;
}

bool is_process_handle(Handle handle) {
    return handle <= 4;
}

// The hooks are out by the time of the report, so no break of the program's comes; function
// 06h has no failure to answer.
bool put_report_char(char c) {
    request({BreakRequest::report_write, target(1)}, 0x0600, 0, 0, static_cast<uint8_t>(c));
    return true;
}

void install_hooks(BreakHook on_break) {
    gate::install(on_break);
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
    gate::remove();
}

void exit_process(uint8_t status) {
    dos::exit_with(status);
}

} // namespace os

// A break that DOS raises in a request that it gives up is taken here: the hook does not return
// while the run goes on. If it does, DOS goes on with the request, which it cannot give up once
// it has begun it.
extern "C" void square_keyboard_break() {
    square_break_pending = 1;
    rt::break_gate::made_again(os::under_way);
}
