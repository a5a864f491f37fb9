// Feeds arbitrary bytes, in arbitrary read sizes, to read_integer and compares the value, the
// status and the bytes left unread with a slow model of the token rules written here from
// scratch. The first input byte picks the read size (1..128); the rest is the file.
#include "channel_reader.h"
#include "fake_os.h"
#include "runtime/io_status.h"
#include "text/integer_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Outcome {
    int32_t value;
    uint16_t status;
    size_t unread_from; // index of the first byte left unread
};

// The value of a whole token, or nothing when it is no valid integer.
std::optional<int32_t> model_value(const std::string& token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    const bool hex = i < token.size() && token[i] == '$';
    if (hex) ++i;
    if (i == token.size()) return std::nullopt;
    // Exact magnitude, capped well above anything accepted.
    unsigned long long magnitude = 0;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    }
    if (hex) {
        const uint32_t bits = static_cast<uint32_t>(magnitude);
        return static_cast<int32_t>(negative ? 0u - bits : bits);
    }
    const long long value =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

Outcome model(const std::string& data) {
    size_t i = 0;
    while (i < data.size() && static_cast<unsigned char>(data[i]) <= 0x20 && data[i] != 0x1A)
        ++i;
    const size_t start = i;
    while (i < data.size() && static_cast<unsigned char>(data[i]) > 0x20 && i - start < 32)
        ++i;
    if (i == start) return {0, 0, i};
    const auto value = model_value(data.substr(start, i - start));
    if (!value) return {0, 106, i};
    return {*value, 0, i};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    const uint16_t chunk = static_cast<uint16_t>(input[0] % 128 + 1);
    const std::string data(reinterpret_cast<const char*>(input + 1), size - 1);

    fake::reset();
    fake::set_read_chunk(chunk);
    fake::set_file("in.txt", data);
    rt::io_status = 0;
    text::TextChannel channel{};
    text::bind(channel, "in.txt");
    text::open_for_reading(channel);
    const int32_t value = text::read_integer(channel);
    const uint16_t status = rt::io_status;

    rt::io_status = 0;
    const std::string rest = drain(channel);

    const Outcome expected = model(data);
    if (value != expected.value || status != expected.status ||
        rest != data.substr(expected.unread_from)) {
        std::fprintf(stderr, "difference: chunk %u, value %d/%d, status %u/%u, unread %zu/%zu\n",
                     chunk, value, expected.value, status, expected.status, rest.size(),
                     data.size() - expected.unread_from);
        std::abort();
    }
    return 0;
}
