// What the compiler may call on its own in a program linked with no hosted library: block
// copies and fills. Built with loop-to-call rewriting off, so these do not call themselves.
#include <stddef.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    while (count-- != 0)
        *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to < from) return memcpy(destination, source, count);
    while (count-- != 0)
        to[count] = from[count];
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    while (count-- != 0)
        *to++ = static_cast<unsigned char>(value);
    return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    for (; count != 0; --count, ++a, ++b)
        if (*a != *b) return *a - *b;
    return 0;
}

#if defined(__arm__)
// 32-bit ARM divides in the compiler's support library, which calls these on a division by
// zero; its own versions raise SIGFPE through the C library. The program divides only by
// constants, so these are never reached: they answer 0, as the ARM run-time ABI allows.
int __aeabi_idiv0(int) {
    return 0;
}
long long __aeabi_ldiv0(long long) {
    return 0;
}
#endif
}
