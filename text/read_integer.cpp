#include "runtime/io_status.h"
#include "text/integer_text.h"

namespace text {
namespace {

constexpr uint8_t CTRL_Z = 0x1A;

struct TokenScan {
    uint8_t token[MAX_TOKEN];
    uint16_t length;
    bool collecting; // past the blanks in front of the token
};

// A machine word of input bytes, examined all at once while skipping long runs of blanks.
// uintptr_t is a machine word on every host; unsigned long is 32 bits on Win64.
using Word = uintptr_t;
constexpr Word ONES = ~Word{0} / 0xFF; // 0x01 in every byte
constexpr Word HIGH_BITS = ONES * 0x80;

// True when every byte of the word is 0x00..0x20 and none of them is a Ctrl-Z. Runs of
// spaces and of NULs, the common long ones, are answered by one comparison.
bool all_blank(Word word) {
    if (word == ONES * ' ' || word == 0) return true;
    const Word above_blank = ((word + ONES * (0x7F - ' ')) | word) & HIGH_BITS;
    const Word ctrl_z = word ^ (ONES * CTRL_Z);
    const Word has_ctrl_z = (ctrl_z - ONES) & ~ctrl_z & HIGH_BITS;
    return (above_blank | has_ctrl_z) == 0;
}

// How many bytes from the front are whole words of blanks.
uint16_t blank_words(const uint8_t* bytes, uint16_t count) {
    const uint8_t* at = bytes;
    for (const uint8_t* const last = bytes + (count & ~(sizeof(Word) - 1)); at != last;
         at += sizeof(Word)) {
        Word word;
        __builtin_memcpy(&word, at, sizeof word);
        if (!all_blank(word)) break;
    }
    return static_cast<uint16_t>(at - bytes);
}

// Skips bytes up to 0x20, then collects bytes above it until one of them, the end of the
// data, or MAX_TOKEN bytes. A Ctrl-Z in front of the token ends the scan and stays unread.
ScanAnswer scan_token(void* state, const uint8_t* bytes, uint16_t count) {
    TokenScan& scan = *static_cast<TokenScan*>(state);
    uint16_t i = 0;
    if (!scan.collecting) {
        for (i = blank_words(bytes, count); i < count && bytes[i] <= ' '; ++i) {
            if (bytes[i] == CTRL_Z) return {i, true};
        }
        if (i == count) return {count, false};
        scan.collecting = true;
    }
    for (; i < count; ++i) {
        if (bytes[i] <= ' ') return {i, true};
        scan.token[scan.length++] = bytes[i];
        // A full token ends here: the byte behind it is not looked at.
        if (scan.length == MAX_TOKEN) return {static_cast<uint16_t>(i + 1), true};
    }
    return {count, false};
}

} // namespace

int32_t read_integer(TextChannel& channel) {
    TokenScan scan;
    scan.length = 0;
    scan.collecting = false;
    scan_input(channel, scan_token, &scan);
    if (scan.length == 0) return 0; // reading at the end of the data is no error

    const ParsedInteger parsed = parse_integer(scan.token, scan.length);
    if (!parsed.ok || parsed.unparsed != 0) {
        rt::io_status = rt::IO_INVALID_NUMBER;
        return 0;
    }
    return parsed.value;
}

} // namespace text
