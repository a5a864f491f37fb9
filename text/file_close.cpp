#include "text/channel_ops.h"

namespace text {

// The process's own handles are never closed by a channel.
uint16_t file_close(TextChannel& channel) {
    if (os::is_process_handle(channel.handle)) return 0;
    return os::close_file(channel.handle);
}

} // namespace text
