// The Linux host's system calls as this processor makes them: the inline system call of
// linux_arch.h and the break-aware one of syscall.S both answer a result, or the failure as a
// negative error number, whatever way the processor's kernel marks a failure (a negative
// value, a flag register, a condition bit); and the break-aware one gives a request up when a
// break is pending, with an answer that no kernel gives.
#include "linux_arch.h"
#include "runtime/host/linux/waitable_call.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__i386__)
#include <sys/auxv.h>
#endif

extern "C" volatile int square_break_pending; // the break gate's, which this test does not link
volatile int square_break_pending;

namespace {

void expect_inline_call_answers() {
    EXPECT_EQ(os::arch::system_call(SYS_getpid, 0), static_cast<long>(getpid()));
    EXPECT_EQ(os::arch::system_call(SYS_close, -1), -EBADF);
    EXPECT_EQ(os::arch::system_call(SYS_openat, AT_FDCWD,
                                    reinterpret_cast<long>("/no/such/square/file"), O_RDONLY),
              -ENOENT);
}

void expect_break_aware_call_answers() {
    square_break_pending = 0;
    EXPECT_EQ(square_waitable_syscall(SYS_getpid, 0, 0, 0, 0), static_cast<long>(getpid()));
    EXPECT_EQ(square_waitable_syscall(SYS_close, -1, 0, 0, 0), -EBADF);
    // Every argument reaches the kernel: a descriptor copied at or above 100 by fcntl.
    const long copy = square_waitable_syscall(SYS_fcntl, 0, F_DUPFD, 100, 0);
    EXPECT_GE(copy, 100);
    EXPECT_EQ(square_waitable_syscall(SYS_close, copy, 0, 0, 0), 0);
}

void expect_break_aware_call_given_up() {
    square_break_pending = 1;
    EXPECT_EQ(square_waitable_syscall(SYS_getpid, 0, 0, 0, 0), SQUARE_GIVEN_UP);
    square_break_pending = 0;
}

TEST(StubCalls, InlineCallAnswersAResultOrANegativeErrorNumber) {
    expect_inline_call_answers();
}

TEST(StubCalls, BreakAwareCallAnswersAResultOrANegativeErrorNumber) {
    expect_break_aware_call_answers();
}

TEST(StubCalls, BreakAwareCallGivesUpWhenABreakIsPending) {
    expect_break_aware_call_given_up();
    // Below every error number a kernel answers, -4095 to -1: ECANCELED among them, which a
    // file system may answer.
    EXPECT_LT(SQUARE_GIVEN_UP, -4095);
    EXPECT_EQ(square_waitable_syscall(SYS_close, -1, 0, 0, 0), -EBADF);
}

#if defined(__i386__)
// The kernel's fast entry, which the program takes at start-up: this kernel's is one it knows,
// and both calls answer through it as through int $0x80.
TEST(StubCalls, TheKernelsFastEntryIsTakenAndAnswers) {
    const auto vsyscall = reinterpret_cast<const unsigned char*>(getauxval(AT_SYSINFO));
    ASSERT_TRUE(square_take_kernel_entry(vsyscall));
    EXPECT_EQ(square_plain_entry, reinterpret_cast<const char*>(vsyscall));
    EXPECT_GT(square_entry_restart, square_kernel_entry);
    expect_inline_call_answers();
    expect_break_aware_call_answers();
    expect_break_aware_call_given_up();
}

// The layouts kernels map: a 32-bit kernel's (sysenter), and a 64-bit kernel's on a processor
// with syscall, after a no-op. Each is taken with its bounds; nothing is called through them.
TEST(StubCalls, TheLayoutsKernelsMapAreTaken) {
    static const unsigned char sysenter[] = {0x51, 0x52, 0x55, 0x89, 0xe5, 0x0f, 0x34,
                                             0xcd, 0x80, 0x5d, 0x5a, 0x59, 0xc3};
    static const unsigned char syscall[] = {0x0f, 0x1f, 0x00, 0x51, 0x52, 0x55, 0x89, 0xcd,
                                            0x0f, 0x05, 0xcd, 0x80, 0x5d, 0x5a, 0x59, 0xc3};
    const char* const taken[] = {square_kernel_entry, square_entry_restart, square_plain_entry};
    const auto at = [](const unsigned char* bytes, int offset) {
        return reinterpret_cast<const char*>(bytes) + offset;
    };
    const bool sysenter_taken = square_take_kernel_entry(sysenter);
    const char* const sysenter_bounds[] = {square_kernel_entry, square_entry_restart};
    const bool syscall_taken = square_take_kernel_entry(syscall);
    const char* const syscall_bounds[] = {square_kernel_entry, square_entry_restart};
    square_kernel_entry = taken[0];
    square_entry_restart = taken[1];
    square_plain_entry = taken[2];
    EXPECT_TRUE(sysenter_taken);
    EXPECT_EQ(sysenter_bounds[0], at(sysenter, 3));
    EXPECT_EQ(sysenter_bounds[1], at(sysenter, 7));
    EXPECT_TRUE(syscall_taken);
    EXPECT_EQ(syscall_bounds[0], at(syscall, 6));
    EXPECT_EQ(syscall_bounds[1], at(syscall, 10));
}

// An entry laid out otherwise (here the one a kernel maps when the processor has neither
// sysenter nor syscall: a no-op in their place) is not taken, and the calls stay where they
// were.
TEST(StubCalls, AnEntryLaidOutOtherwiseIsNotTaken) {
    static const unsigned char int80_only[] = {0x51, 0x52, 0x55, 0x0f, 0x1f, 0x40, 0x00,
                                               0xcd, 0x80, 0x5d, 0x5a, 0x59, 0xc3};
    // No pushes first; a return that does not pop what was pushed.
    static const unsigned char no_pushes[] = {0x89, 0xe5, 0x0f, 0x34, 0xcd, 0x80, 0xc3};
    static const unsigned char other_return[] = {0x51, 0x52, 0x55, 0x89, 0xe5, 0x0f, 0x34,
                                                 0xcd, 0x80, 0x5a, 0x5d, 0x59, 0xc3};
    const char* const entry = square_kernel_entry;
    EXPECT_FALSE(square_take_kernel_entry(int80_only));
    EXPECT_FALSE(square_take_kernel_entry(no_pushes));
    EXPECT_FALSE(square_take_kernel_entry(other_return));
    EXPECT_FALSE(square_take_kernel_entry(nullptr));
    EXPECT_EQ(square_kernel_entry, entry);
    EXPECT_EQ(square_waitable_syscall(SYS_close, -1, 0, 0, 0), -EBADF);
}
#endif

} // namespace
