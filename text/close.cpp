#include "text/text_channel.h"

#include "runtime/io_status.h"
#include "text/channel_ops.h"

namespace text {

void close(TextChannel& channel) {
    if (channel.mode == ChannelMode::output) {
        // The handle is released even when the pending bytes could not be written.
        rt::note_io_result(run_slot(channel.transfer_op, channel));
    } else if (channel.mode != ChannelMode::input) {
        rt::io_status = rt::IO_NOT_OPEN;
        return;
    }
    rt::note_io_result(run_slot(channel.close_op, channel));
    channel.mode = ChannelMode::closed;
}

} // namespace text
