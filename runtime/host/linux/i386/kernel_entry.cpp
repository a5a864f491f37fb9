// Finding the kernel's fast entry (kernel_entry.h). It is taken only as the kernel lays it out,
// byte for byte: the three pushes (after a three-byte no-op, where newer kernels put one),
// the step into the kernel (sysenter with the stack in ebp, or syscall with ecx in ebp), then
// the int $0x80, the three pops and the return. Whatever else a kernel maps there, the program
// keeps int $0x80, which every kernel answers.
#include "kernel_entry.h"

#include <elf.h>
#include <stdint.h>

namespace {

constexpr unsigned char NOP3[] = {0x0f, 0x1f, 0x00};           // nopl (%eax)
constexpr unsigned char PUSHES[] = {0x51, 0x52, 0x55};         // push ecx, edx, ebp
constexpr unsigned char SYSENTER[] = {0x89, 0xe5, 0x0f, 0x34}; // mov %esp,%ebp; sysenter
constexpr unsigned char SYSCALL[] = {0x89, 0xcd, 0x0f, 0x05};  // mov %ecx,%ebp; syscall
// int $0x80; pop ebp, edx, ecx; ret
constexpr unsigned char RETURN[] = {0xcd, 0x80, 0x5d, 0x5a, 0x59, 0xc3};

template <unsigned N>
bool starts_with(const unsigned char* at, const unsigned char (&bytes)[N]) {
    for (unsigned i = 0; i < N; ++i)
        if (at[i] != bytes[i]) return false;
    return true;
}

} // namespace

extern "C" {

bool square_take_kernel_entry(const unsigned char* vsyscall) {
    if (vsyscall == nullptr) return false;
    const unsigned char* at = vsyscall;
    if (starts_with(at, NOP3)) at += sizeof NOP3;
    if (!starts_with(at, PUSHES)) return false;
    const unsigned char* const entry = at + sizeof PUSHES;
    if (!starts_with(entry, SYSENTER) && !starts_with(entry, SYSCALL)) return false;
    const unsigned char* const restart = entry + sizeof SYSENTER;
    if (!starts_with(restart, RETURN)) return false;
    // Taken at start-up, before the break handler is installed.
    square_entry_restart = reinterpret_cast<const char*>(restart);
    square_kernel_entry = reinterpret_cast<const char*>(entry);
    square_plain_entry = reinterpret_cast<const char*>(vsyscall);
    return true;
}

void square_find_kernel_entry(const long* initial_stack) {
    const long arguments = initial_stack[0];
    const long* at = initial_stack + 1 + arguments + 1; // past argv and its null
    while (*at != 0)
        ++at; // the environment
    for (++at; at[0] != AT_NULL; at += 2)
        if (at[0] == AT_SYSINFO) {
            square_take_kernel_entry(reinterpret_cast<const unsigned char*>(at[1]));
            return;
        }
}
}
