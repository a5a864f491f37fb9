/*
 * Turns a token into a 32-bit value, accumulating unsigned and applying the sign last. Parsing
 * stops at the first byte that is no digit, and the caller judges what is left over: read_integer
 * rejects it.
 */
#include "text/integer_text.h"

namespace text {
namespace {

int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr ParsedInteger FAILED = {0, false, 0};

} // namespace

ParsedInteger parse_integer(const uint8_t* text, uint16_t length) {
    uint16_t i = 0;
    bool negative = false;
    if (length == 0) return FAILED;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        if (++i == length) return FAILED;
    }

    uint32_t accumulator = 0;
    if (text[i] == '$') {
        if (++i == length) return FAILED;
        for (int digit; i < length && (digit = hex_digit(text[i])) >= 0; ++i) {
            if (accumulator >> 28 != 0) return FAILED; // a 1 bit would be shifted out
            accumulator = accumulator << 4 | static_cast<uint32_t>(digit);
        }
        // Any 32-bit pattern is accepted: "$FFFFFFFF" is -1.
        if (negative) accumulator = 0u - accumulator;
    } else {
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Keeps the next step from wrapping: at most 268435455 * 10 + 9 = 2684354559, which
            // still fits 32 bits, so the sign test below sees a true magnitude.
            if (accumulator >> 28 != 0) return FAILED; // 268435456 or more
            accumulator = accumulator * 10 + (text[i] - '0');
        }
        // Zero skips the sign test, as "-0" has a clear top bit and would be refused.
        if (accumulator != 0) {
            if (negative) accumulator = 0u - accumulator;
            // Past the range the sign comes out wrong: "2147483648" looks negative.
            if ((accumulator >> 31 != 0) != negative) return FAILED;
        }
    }
    // "12x" gives 12 with unparsed 1, so ok alone does not mean the whole text was a number.
    return {static_cast<int32_t>(accumulator), true, static_cast<uint16_t>(length - i)};
}

} // namespace text
