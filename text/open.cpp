#include "text/text_channel.h"

#include "runtime/io_status.h"
#include "text/channel_ops.h"

namespace text {
namespace {

// Opens the channel in `direction`, closing it first if it is open.
void open_in_direction(TextChannel& channel, ChannelMode direction) {
    if (channel.mode == ChannelMode::input || channel.mode == ChannelMode::output) {
        // Reopening passes on pending output first; a failure of that close is recorded
        // and the open goes on.
        close(channel);
    } else if (channel.mode != ChannelMode::closed) {
        rt::io_status = rt::IO_NOT_BOUND;
        return;
    }
    channel.mode = direction;
    channel.buffer_pos = 0;
    channel.buffer_end = 0;
    const uint16_t result = run_slot(channel.open_op, channel);
    if (result != 0) {
        rt::io_status = result;
        channel.mode = ChannelMode::closed;
    }
}

} // namespace

void open_for_reading(TextChannel& channel) {
    open_in_direction(channel, ChannelMode::input);
}

void open_for_writing(TextChannel& channel) {
    open_in_direction(channel, ChannelMode::output);
}

} // namespace text
