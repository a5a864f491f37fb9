// Integers on text channels: reading a blank-delimited token, writing a decimal.
#pragma once

#include "text/text_channel.h"

#include <stdint.h>

namespace text {

inline constexpr uint16_t MAX_TOKEN = 32;

/// Reads the next token and converts it. An empty token (end of data, or a Ctrl-Z before the
/// token) gives 0 without error; an invalid one stores 106 in io_status and gives 0.
int32_t read_integer(TextChannel& channel);

struct ParsedInteger {
    int32_t value;
    bool ok;           // false: no number, or out of range
    uint16_t unparsed; // bytes behind the digits that are not part of the number
};

/// Converts an optional sign followed by decimal digits or by "$" and hexadecimal digits.
ParsedInteger parse_integer(const uint8_t* text, uint16_t length);

struct FormattedInteger {
    uint8_t area[32]; // the digits sit at its end
    uint8_t first;    // index of the first character
    uint8_t length;
    const uint8_t* text() const { return area + first; }
};

/// The decimal form of a long integer: "-" for a negative value, no leading zeros.
FormattedInteger format_integer(int32_t value);

/// Appends the decimal form right-aligned in `width` characters; no line end.
void write_integer(TextChannel& channel, int32_t value, int16_t width);

} // namespace text
