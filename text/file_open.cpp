#include "text/channel_ops.h"

namespace text {

uint16_t file_open(TextChannel& channel) {
    const bool for_input = channel.mode == ChannelMode::input;
    // The empty name stands for the process's own standard input or output.
    channel.handle = for_input ? 0 : 1;
    if (channel.name[0] != '\0') {
        const os::OpenMode request =
            for_input ? os::OpenMode::read_existing : os::OpenMode::create_truncate;
        os::Handle opened = 0;
        const uint16_t result = os::open_file(channel.name, request, opened);
        if (result != 0) return result;
        channel.handle = opened;
    }
    // Installed before the device query, so that a run ended by a break taken there still
    // releases the handle.
    channel.close_op = file_close;

    if (for_input) {
        channel.transfer_op = fill;
        channel.flush_op = nullptr;
    } else if (os::is_character_device(channel.handle)) {
        channel.transfer_op = device_spill;
        channel.flush_op = device_spill;
    } else {
        channel.transfer_op = spill;
        channel.flush_op = nullptr;
    }
    return 0;
}

} // namespace text
