// The kernel's layout of a signal action on the processors whose action names a restorer
// (x86-64, i386, arm, aarch64, powerpc64, s390x): the handler, the flags, the restorer and a
// 64-bit mask, in one word or two; and the two ways an action's handler can return. A
// processor whose kernel has another layout (MIPS, riscv64) writes a kernel_sigaction.h of its
// own in its folder, which comes first in the include path.
#pragma once

namespace os::arch {

struct KernelSigaction {
    unsigned long handler; // the function, or SIG_DFL or SIG_IGN
    unsigned long flags;
    void (*restorer)();
    unsigned long mask[64 / (8 * sizeof(unsigned long))];
};
static_assert(sizeof(KernelSigaction) == 3 * sizeof(void*) + 8);

extern "C" void square_restore_signal_frame(); // the processor's syscall.S, where it has one

/// An action with no signal masked, whose handler returns through square_restore_signal_frame:
/// the kernel of x86-64 needs a restorer, and those of i386 and arm would otherwise use one of
/// their own that an emulator may not provide.
inline KernelSigaction signal_action_restored_by_stub(unsigned long handler, unsigned long flags) {
    constexpr unsigned long SA_RESTORER_FLAG = 0x04000000;
    return {handler, flags | SA_RESTORER_FLAG, square_restore_signal_frame, {}};
}

/// An action with no signal masked and no restorer: the kernel returns from the handler
/// through a trampoline of its own (aarch64's and powerpc64's in the vDSO, s390x's on the
/// signal stack).
inline KernelSigaction signal_action_restored_by_kernel(unsigned long handler,
                                                        unsigned long flags) {
    return {handler, flags, nullptr, {}};
}

} // namespace os::arch
