// The entry of the release program on Linux, called by the processor's start.S once the
// stack, and the global pointer or TOC where the processor has one, are set up; no hosted
// library runs before it. It runs the static constructors that the linker gathered (there are
// none in the program itself, but a build that adds one must not skip it), then main, which
// never returns: the run always ends by halt.
#include <stdint.h>

extern "C" {
using Constructor = void (*)();
extern const Constructor __init_array_start[], __init_array_end[];
int main();

[[noreturn]] void square_linux_entry() {
    // Addresses compared as numbers: the two bounds are symbols of the link, not of one array.
    const auto end = reinterpret_cast<uintptr_t>(__init_array_end);
    for (auto at = reinterpret_cast<uintptr_t>(__init_array_start); at < end;
         at += sizeof(Constructor))
        (*reinterpret_cast<const Constructor*>(at))();
    main();
    __builtin_trap();
}
}
