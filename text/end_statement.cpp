/*
 * Flushes pending output after a statement where file_open filled the flush slot; an earlier error
 * suppresses it.
 */
#include "text/text_channel.h"

#include "runtime/io_status.h"
#include "text/channel_ops.h"

namespace text {

void end_statement(TextChannel& channel) {
    if (channel.flush_op != nullptr && rt::io_status == rt::IO_OK)
        rt::note_io_result(channel.flush_op(channel));
}

} // namespace text
