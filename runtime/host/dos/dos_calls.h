// The MS-DOS services as the program and its DOS test programs call them: interrupt 21h with
// its registers, and the interrupt vectors. A .COM program has one segment, so a near pointer
// is an offset in it.
#pragma once

#include <stdint.h>

namespace dos {

/// The registers the program's DOS functions answer in; a set carry flag means it failed, AX
/// the error. BX and CX answer nothing the program reads, and are not kept.
struct Registers {
    uint16_t ax, dx;
    bool carry;
};

/// Calls interrupt 21h with AX (the function in AH), BX, CX and DX.
inline Registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    bool carry;
    asm volatile("int $0x21" : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
    return {ax, dx, carry};
}

/// Ends the process with `status` (function 4Ch).
[[noreturn]] inline void exit_with(uint8_t status) {
    for (;;)
        call(static_cast<uint16_t>(0x4C00 | status));
}

/// The offset of data in the program's one segment.
inline uint16_t near(const void* pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

/// The offset of a function in the program's one segment.
inline uint16_t near_code(void (*function)()) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(function));
}

/// The program's own segment.
inline uint16_t code_segment() {
    uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}

/// An interrupt vector as DOS keeps it: offset, then segment.
struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

/// The handler of interrupt `number` (function 35h).
inline FarPointer get_vector(uint8_t number) {
    FarPointer vector;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "mov %%es, %1\n\t"
                 "popw %%es"
                 : "=b"(vector.offset), "=r"(vector.segment)
                 : "a"(static_cast<uint16_t>(0x3500 | number))
                 : "memory");
    return vector;
}

/// Makes `vector` the handler of interrupt `number` (function 25h).
inline void set_vector(uint8_t number, FarPointer vector) {
    asm volatile("pushw %%ds\n\t"
                 "mov %1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(static_cast<uint16_t>(0x2500 | number)), "r"(vector.segment),
                   "d"(vector.offset)
                 : "memory");
}

/// Makes a function of the program the handler of interrupt `number`.
inline void set_vector(uint8_t number, void (*handler)()) {
    set_vector(number, {near_code(handler), code_segment()});
}

} // namespace dos
