// Reads what an input channel still holds, for tests.
#pragma once

#include "text/text_channel.h"

#include <string>

inline std::string drain(text::TextChannel& channel) {
    std::string all;
    text::scan_input(
        channel,
        [](void* state, const uint8_t* bytes, uint16_t count) {
            static_cast<std::string*>(state)->append(reinterpret_cast<const char*>(bytes), count);
            return text::ScanAnswer{count, false};
        },
        &all);
    return all;
}
