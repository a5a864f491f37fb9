// The operations that fill a channel's slots, shared by the channel files only.
#pragma once

#include "text/text_channel.h"

namespace text {

uint16_t file_open(TextChannel& channel);
uint16_t fill(TextChannel& channel);
uint16_t spill(TextChannel& channel);
uint16_t device_spill(TextChannel& channel);
uint16_t file_close(TextChannel& channel);

/// Runs a slot; an empty slot succeeds without doing anything.
inline uint16_t run_slot(ChannelOp op, TextChannel& channel) {
    return op != nullptr ? op(channel) : 0;
}

} // namespace text
