// A signal action as MIPS's kernel lays it out (n64 and o32).
#pragma once

namespace os::arch {

/// The kernel's own layout of a signal action: the flags first, no restorer (the kernel
/// returns from the handler through its own trampoline), and a mask of 128 signals.
struct KernelSigaction {
    unsigned int flags;
    unsigned long handler; // the function, or SIG_DFL or SIG_IGN
    unsigned long mask[128 / (8 * sizeof(unsigned long))];
};
static_assert(sizeof(KernelSigaction) == (sizeof(long) == 8 ? 32 : 24));

/// An action with no signal masked.
inline KernelSigaction signal_action(unsigned long handler, unsigned long flags) {
    return {static_cast<unsigned int>(flags), handler, {}};
}

} // namespace os::arch
