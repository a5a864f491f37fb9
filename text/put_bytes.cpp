#include "runtime/io_status.h"
#include "text/channel_ops.h"

namespace text {
namespace {

// Appends `count` bytes, taken from `bytes` or, when it is null, spaces. The loop places
// every byte even after a failed transfer, as the buffer is always left with room.
void append(TextChannel& channel, const uint8_t* bytes, uint16_t count) {
    if (rt::io_status != rt::IO_OK) return;
    if (channel.mode != ChannelMode::output) {
        rt::io_status = rt::IO_NOT_FOR_OUTPUT;
        return;
    }
    while (count > 0) {
        uint16_t room = channel.capacity - channel.buffer_pos;
        if (room > count) room = count;
        uint8_t* out = channel.buffer + channel.buffer_pos;
        if (bytes != nullptr) {
            for (uint16_t i = 0; i < room; ++i)
                out[i] = bytes[i];
            bytes += room;
        } else {
            for (uint16_t i = 0; i < room; ++i)
                out[i] = ' ';
        }
        count -= room;
        channel.buffer_pos += room;
        if (channel.buffer_pos == channel.capacity)
            rt::note_io_result(run_slot(channel.transfer_op, channel));
    }
}

} // namespace

void put_bytes(TextChannel& channel, const uint8_t* bytes, uint16_t count) {
    append(channel, bytes, count);
}

void put_spaces(TextChannel& channel, uint16_t count) {
    append(channel, nullptr, count);
}

} // namespace text
