/*
 * Writes an integer right-aligned in a field by putting spaces before its text.
 */
#include "text/integer_text.h"

namespace text {

void write_integer(TextChannel& channel, int32_t value, int16_t width) {
    const FormattedInteger formatted = format_integer(value);
    // Width 6 and length 4 give two spaces; longer text is never cut.
    if (width > formatted.length)
        put_spaces(channel, static_cast<uint16_t>(width - formatted.length));
    put_bytes(channel, formatted.text(), formatted.length);
}

} // namespace text
