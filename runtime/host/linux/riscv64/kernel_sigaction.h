// A signal action as riscv64's kernel lays it out.
#pragma once

namespace os::arch {

/// The kernel's own layout of a signal action: riscv64 has no restorer field.
struct KernelSigaction {
    unsigned long handler; // the function, or SIG_DFL or SIG_IGN
    unsigned long flags;
    unsigned long mask;
};

} // namespace os::arch
