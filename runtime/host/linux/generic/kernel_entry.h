// Where a system call enters the kernel: on most processors at the instruction of the
// program's own that square_waitable_call names (waitable_call.h), so that nothing beyond the
// break-aware call's window is still before the call.
#pragma once

namespace os::arch {

/// True when a break that interrupts the flow at `address` (in the handler's `context`) comes
/// before the call has begun, outside the window of the program's own instructions.
inline bool entering_kernel(const char*, void*) {
    return false;
}

} // namespace os::arch
