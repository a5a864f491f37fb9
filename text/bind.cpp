#include "text/text_channel.h"

#include "text/channel_ops.h"

namespace text {

void bind(TextChannel& channel, const char* name) {
    channel.handle = 0;
    channel.mode = ChannelMode::closed;
    channel.capacity = BUFFER_CAPACITY;
    channel.buffer_pos = 0;
    channel.buffer_end = 0;
    channel.open_op = file_open;
    channel.transfer_op = nullptr;
    channel.flush_op = nullptr;
    channel.close_op = nullptr;
    size_t length = 0;
    for (; length < MAX_NAME && name[length] != '\0'; ++length)
        channel.name[length] = name[length];
    channel.name[length] = '\0';
}

} // namespace text
