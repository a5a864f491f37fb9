/*
 * Feeds buffered input to a consumer piece by piece, so that a token can span refills; the
 * consumer's state carries it across, and no offer is empty.
 */
#include "runtime/io_status.h"
#include "text/channel_ops.h"

namespace text {

void scan_input(TextChannel& channel, ScanConsumer consumer, void* state) {
    if (rt::io_status != rt::IO_OK) return;
    if (channel.mode != ChannelMode::input) {
        rt::io_status = rt::IO_NOT_FOR_INPUT;
        return;
    }
    for (;;) {
        if (channel.buffer_pos == channel.buffer_end) {
            rt::note_io_result(run_slot(channel.transfer_op, channel));
            if (channel.buffer_pos == channel.buffer_end) return; // the data has ended
        }
        const ScanAnswer answer = consumer(state, channel.buffer + channel.buffer_pos,
                                           channel.buffer_end - channel.buffer_pos);
        // Advancing before the finish test leaves the unconsumed bytes, such as the blank that
        // ended a token, for the next scan.
        channel.buffer_pos += answer.consumed;
        if (answer.finished) return;
    }
}

} // namespace text
