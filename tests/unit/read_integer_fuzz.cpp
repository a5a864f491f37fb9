// Feeds arbitrary bytes, in arbitrary read sizes, to read_integer and compares the value, the
// status and the bytes left unread with the slow model of the token rules (token_model.h). The
// first input byte picks the read size (1..128); the rest is the file.
#include "channel_reader.h"
#include "fake_host.h"
#include "runtime/io_status.h"
#include "text/integer_text.h"
#include "token_model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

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

    const token_model::Reading expected = token_model::read(data);
    if (value != expected.value || status != expected.status ||
        rest != data.substr(expected.unread_from)) {
        std::fprintf(stderr, "difference: chunk %u, value %d/%d, status %u/%u, unread %zu/%zu\n",
                     chunk, value, expected.value, status, expected.status, rest.size(),
                     data.size() - expected.unread_from);
        std::abort();
    }
    return 0;
}
