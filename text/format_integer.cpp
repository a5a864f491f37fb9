#include "text/integer_text.h"

namespace text {

FormattedInteger format_integer(int32_t value) {
    FormattedInteger out;
    // The magnitude as an unsigned number, so that -2147483648 has one too.
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    uint8_t pos = sizeof out.area;
    do {
        out.area[--pos] = static_cast<uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) out.area[--pos] = '-';
    out.first = pos;
    out.length = static_cast<uint8_t>(sizeof out.area - pos);
    return out;
}

} // namespace text
