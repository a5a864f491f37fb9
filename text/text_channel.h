// Buffered text channels over host file handles.
//
// A channel is bound to a name, opened in one direction, read or written through its
// 128-byte buffer and closed. Its operations never stop the run: a failure is stored in
// rt::io_status, and reading and writing do nothing while that word is nonzero.
#pragma once

#include "runtime/os_services.h"

#include <stddef.h>
#include <stdint.h>

namespace text {

inline constexpr uint16_t BUFFER_CAPACITY = 128;
inline constexpr uint16_t MAX_NAME = 79;

enum class ChannelMode : uint8_t {
    unbound, // never bound; the state of a zeroed channel
    closed,
    input,
    output,
};

struct TextChannel;

/// An operation slot: answers 0 or a code for io_status. An empty slot does nothing.
using ChannelOp = uint16_t (*)(TextChannel& channel);

struct TextChannel {
    os::Handle handle;               // host handle while open
    ChannelMode mode;                // direction, or why there is none
    uint16_t capacity;               // usable size of buffer
    uint16_t buffer_pos;             // input: next unread byte; output: pending bytes
    uint16_t buffer_end;             // input: valid bytes in buffer
    uint8_t buffer[BUFFER_CAPACITY]; // the channel's own buffer
    ChannelOp open_op;               // makes the open request
    ChannelOp transfer_op;           // refills (input) or empties (output) the buffer
    ChannelOp flush_op;              // passes output on at the end of a statement
    ChannelOp close_op;              // releases the handle
    char name[MAX_NAME + 1];         // bound file name; empty means the standard handle
};

/// Attaches a name (at most MAX_NAME characters, cut at a NUL); the channel becomes closed.
/// Closes nothing and leaves io_status alone.
void bind(TextChannel& channel, const char* name);

/// Opens a bound channel for reading; an open channel is closed first.
void open_for_reading(TextChannel& channel);

/// Opens a bound channel for writing, creating or truncating the file.
void open_for_writing(TextChannel& channel);

/// Writes pending output and releases the handle; 103 when the channel is not open.
void close(TextChannel& channel);

/// Run after every complete read or write statement: passes output on to a character device.
void end_statement(TextChannel& channel);

/// What a scan consumer answers for the bytes it was offered.
struct ScanAnswer {
    uint16_t consumed; // bytes taken from the front of the offer
    bool finished;     // false: it took them all and wants the next ones
};

/// Examines buffered input bytes in order; keeps its own state between offers.
using ScanConsumer = ScanAnswer (*)(void* state, const uint8_t* bytes, uint16_t count);

/// Offers buffered input to `consumer`, refilling the buffer until it has finished or the
/// data has ended.
void scan_input(TextChannel& channel, ScanConsumer consumer, void* state);

/// Appends bytes to the output buffer, emptying it whenever it fills.
void put_bytes(TextChannel& channel, const uint8_t* bytes, uint16_t count);

/// Appends `count` spaces to the output buffer.
void put_spaces(TextChannel& channel, uint16_t count);

} // namespace text
