#include "runtime/io_status.h"
#include "text/channel_ops.h"

namespace text {

uint16_t fill(TextChannel& channel) {
    uint16_t got = 0;
    const uint16_t result = os::read_file(channel.handle, channel.buffer, channel.capacity, got);
    channel.buffer_pos = 0;
    channel.buffer_end = result == 0 ? got : 0;
    return result;
}

namespace {

// Writes the pending bytes; they count as gone afterwards, whatever the host answered.
uint16_t write_pending(TextChannel& channel, bool short_write_fails) {
    const uint16_t pending = channel.buffer_pos;
    channel.buffer_pos = 0;
    if (pending == 0) return 0;
    uint16_t written = 0;
    uint16_t result = os::write_file(channel.handle, channel.buffer, pending, written);
    if (result == 0 && written < pending && short_write_fails) result = rt::IO_DISK_FULL;
    return result;
}

} // namespace

uint16_t spill(TextChannel& channel) {
    return write_pending(channel, true);
}

// A terminal may take fewer bytes than offered without anything being wrong.
uint16_t device_spill(TextChannel& channel) {
    return write_pending(channel, false);
}

} // namespace text
