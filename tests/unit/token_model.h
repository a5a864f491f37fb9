// A slow model of the token rules, written from scratch: what reading an integer from bytes
// gives. The fuzzer checks the program against it on inputs no table could list; every other
// test knows the rules by the rows of tests/cases/square.cases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace token_model {

struct Reading {
    int32_t value;
    uint16_t status;
    size_t unread_from; // index of the first byte left unread
};

/// The value of a whole token, or nothing when it is no valid integer.
inline std::optional<int32_t> value_of(const std::string& token) {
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

/// What read_integer gives for `data`: the value, the status, and where the unread bytes
/// begin.
inline Reading read(const std::string& data) {
    size_t i = 0;
    while (i < data.size() && static_cast<unsigned char>(data[i]) <= 0x20 && data[i] != 0x1A)
        ++i;
    const size_t start = i;
    while (i < data.size() && static_cast<unsigned char>(data[i]) > 0x20 && i - start < 32)
        ++i;
    if (i == start) return {0, 0, i};
    const auto value = value_of(data.substr(start, i - start));
    if (!value) return {0, 106, i};
    return {*value, 0, i};
}

} // namespace token_model
