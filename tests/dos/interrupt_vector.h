// Reading and setting an interrupt vector through DOS (functions 35h and 25h), for the MS-DOS
// test programs. A vector is stored as DOS keeps it: offset, then segment.
#pragma once

#include <stdint.h>

/// Fills `vector` with the offset and segment of interrupt `number`'s handler.
inline void get_interrupt_vector(uint8_t number, uint16_t vector[2]) {
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "mov %%es, %1\n\t"
                 "popw %%es"
                 : "=b"(vector[0]), "=r"(vector[1])
                 : "a"(static_cast<uint16_t>(0x3500 | number))
                 : "memory");
}

/// Makes interrupt `number`'s handler the one at `vector` (offset and segment).
inline void set_interrupt_vector(uint8_t number, const uint16_t vector[2]) {
    asm volatile("pushw %%ds\n\t"
                 "mov %1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(static_cast<uint16_t>(0x2500 | number)), "r"(vector[1]), "d"(vector[0])
                 : "memory");
}

/// The offset of a function of the program, in its one segment.
inline uint16_t near_code(void (*function)()) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(function));
}

/// The program's own segment.
inline uint16_t code_segment() {
    uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}
