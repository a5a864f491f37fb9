// What a keyboard break does to a request of the run: one table for every host.
//
// A break ends the run with exit status 255, but where it lands decides what the files hold
// afterwards. The rule is the same on every host: a request that has not begun, or that is
// waiting for data that may never come, is given up, so that "output.txt" is neither created
// nor truncated by a run already broken off; a write whose bytes have left the program's
// buffer is always made in full, so that no digits are lost; an open that has been made waits
// until the caller holds its handle, so that the termination can release it. Once the run is
// ending, a break ends nothing: it only makes a request that waits give up, and every later
// request that could wait with it.
//
// A host asks `break_effect` what to do and supplies only the means: how it knows that a break
// has come, how a request is given up before or while it waits, and what its files are.
#pragma once

#include <stdint.h>

namespace rt {

/// The requests of a run, as a break tells them apart.
enum class BreakRequest : uint8_t {
    open_input,    ///< opening "input.txt" (may wait for a FIFO's writer)
    create_output, ///< creating or truncating "output.txt" (may wait for a FIFO's reader)
    read,
    write,        ///< output bytes that have left the channel's buffer
    close,        ///< releasing a handle
    query,        ///< asking whether a handle is a character device
    report_write, ///< one character of the report, written once the run is ending
};

/// What the request is made on: a regular file answers at once, anything else (a FIFO, a
/// pipe, a terminal, a device) may make it wait without end.
enum class BreakTarget : uint8_t { regular_file, may_wait };

/// When the break is seen.
enum class BreakMoment : uint8_t {
    before_start,  ///< the request has not begun
    while_waiting, ///< the request began and was interrupted waiting
    once_made,     ///< the request is done
};

/// Where the run is.
enum class RunPhase : uint8_t {
    running,  ///< the break hook is in: a break ends the run
    ending,   ///< the termination is under way or the hook is out
    given_up, ///< ending, and a late break has made a waiting request give up
};

/// What the break does.
enum class BreakEffect : uint8_t {
    ends_run,       ///< the request is not made, or given up as it waits; the run ends
    ends_run_after, ///< the request is made in full (again, if it was interrupted), then the
                    ///< run ends
    held,           ///< the run ends at the start of the next request, once the caller
                    ///< holds the handle that was opened and can release it
    fails,          ///< ending: the request gives up and fails; the termination goes on
    none,           ///< ending: the request is made in full; the termination goes on
};

/// The one table: what a break seen at `moment` of `request` on `target` does in `phase`.
constexpr BreakEffect break_effect(BreakRequest request, BreakTarget target, BreakMoment moment,
                                   RunPhase phase) {
    const bool opens =
        request == BreakRequest::open_input || request == BreakRequest::create_output;
    // Bytes out of the buffer are written, and a handle is released, whatever comes.
    const bool made_in_full =
        request == BreakRequest::close ||
        ((request == BreakRequest::write || request == BreakRequest::report_write) &&
         target == BreakTarget::regular_file);
    if (phase == RunPhase::running) {
        if (moment == BreakMoment::once_made)
            return opens ? BreakEffect::held : BreakEffect::ends_run_after;
        return made_in_full ? BreakEffect::ends_run_after : BreakEffect::ends_run;
    }
    if (target == BreakTarget::regular_file || request == BreakRequest::close)
        return BreakEffect::none;
    switch (moment) {
    case BreakMoment::before_start:
        return phase == RunPhase::given_up ? BreakEffect::fails : BreakEffect::none;
    case BreakMoment::while_waiting:
        return BreakEffect::fails;
    case BreakMoment::once_made:
        break;
    }
    return BreakEffect::none;
}

/// True when a break seen at that moment gives the request up: it is not made, or not made
/// again, and fails.
constexpr bool gives_up(BreakEffect effect) {
    return effect == BreakEffect::ends_run || effect == BreakEffect::fails;
}

} // namespace rt
