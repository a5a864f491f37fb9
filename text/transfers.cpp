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

// Writes the pending bytes; they count as gone afterwards, whatever the host answered. A disk
// file that takes fewer is full. A device may take part of them as a write of its own waits
// (a terminal, when the write is stopped and continued): it is given the rest, as a blocking
// write would have given it, and only one that takes none of them has failed.
uint16_t write_pending(TextChannel& channel, bool device) {
    const uint16_t pending = channel.buffer_pos;
    channel.buffer_pos = 0;
    for (uint16_t done = 0; done < pending;) {
        uint16_t written = 0;
        const uint16_t result =
            os::write_file(channel.handle, channel.buffer + done, pending - done, written);
        if (result != 0) return result;
        done += written;
        if (done < pending && (written == 0 || !device)) return rt::IO_DISK_FULL;
    }
    return 0;
}

} // namespace

uint16_t spill(TextChannel& channel) {
    return write_pending(channel, false);
}

uint16_t device_spill(TextChannel& channel) {
    return write_pending(channel, true);
}

} // namespace text
