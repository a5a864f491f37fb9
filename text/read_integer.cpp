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

// Skips bytes up to 0x20, then collects bytes above it until one of them, the end of the
// data, or MAX_TOKEN bytes. A Ctrl-Z in front of the token ends the scan and stays unread.
ScanAnswer scan_token(void* state, const uint8_t* bytes, uint16_t count) {
    TokenScan& scan = *static_cast<TokenScan*>(state);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (!scan.collecting) {
            if (byte == CTRL_Z) return {i, true};
            if (byte <= ' ') continue;
            scan.collecting = true;
        }
        if (byte <= ' ') return {i, true};
        scan.token[scan.length++] = byte;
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
