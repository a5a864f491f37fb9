// Where a system call enters the kernel on i386: through the fast entry the kernel maps into
// every process (__kernel_vsyscall, named by the AT_SYSINFO entry of the auxiliary vector),
// when start-up finds it laid out as the kernel lays it out, or else through int $0x80, the
// kernel's slow path, which a long input would pay on every 128 bytes (bench/ measures it).
//
// The fast entry is the kernel's code: it pushes ecx, edx and ebp, enters the kernel with
// sysenter or syscall (whichever the processor has) and, after an int $0x80 at which the kernel
// makes an interrupted call again, pops them and returns. The kernel always comes back after
// that int $0x80. The break-aware call (syscall.S) pushes the same frame itself and jumps past
// the pushes, so that from there to the int $0x80 the call has not begun and the stack is the
// one its abandon path takes down.
#pragma once

#include <sys/ucontext.h>

extern "C" {
/// Where the break-aware call jumps with its frame pushed, and the int $0x80 at which the
/// kernel makes an interrupted call again: the bounds of what is still before the call.
extern const char* square_kernel_entry;
extern const char* square_entry_restart;
/// The whole entry, for a plain call: __kernel_vsyscall, or int $0x80 and a return.
extern const char* square_plain_entry;
/// Where the entry returns to in the break-aware call, which pushed it as the entry's frame.
extern const char square_waitable_made[];

/// Takes the kernel's fast entry at `vsyscall` when it is laid out as the kernel lays it out;
/// answers whether it was taken. Anything else leaves int $0x80.
bool square_take_kernel_entry(const unsigned char* vsyscall);

/// The process's start: finds AT_SYSINFO after the arguments and environment on the initial
/// stack, and takes the entry it names.
void square_find_kernel_entry(const long* initial_stack);
}

namespace os::arch {

/// True when a break that interrupts the flow at `address` (in the handler's `context`) lands
/// in the kernel's entry on the break-aware call's way, before the call has begun. A plain
/// request passes the same instructions, and is made whatever comes: the entry's frame, above
/// its three pushes, tells them apart by where it returns to.
inline bool entering_kernel(const char* address, void* context) {
    if (address < square_kernel_entry || address > square_entry_restart) return false;
    const auto stack = reinterpret_cast<const char* const*>(
        static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ESP]);
    return stack[3] == square_waitable_made;
}

} // namespace os::arch
