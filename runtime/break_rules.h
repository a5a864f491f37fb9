// What a keyboard break does to a request of the run: three rules for every host.
//
// A break ends the run with exit status 255, but where it lands decides what the files hold
// afterwards. While the run goes on, a request that has not begun, or that is waiting for data
// that may never come, is given up, so that "output.txt" is neither created nor truncated by a
// run already broken off; but a request that is made in full is made whenever the break comes,
// so that no digits are lost and every handle is released; and an open that has been made
// holds the break until its caller holds the handle, so that the termination can release it.
// Once the run is ending, a break ends nothing: it only makes a request that may wait give
// up, and it is remembered, so that every later request that would wait gives up at once.
//
// The rules are facts about requests (break_rules.def); the break gate (break_gate.h) carries
// them out for every host.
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
    device_query, ///< asking what kind of file a handle is
    report_write, ///< one character of the report, written once the run is ending
};

/// What the request is made on: a regular file answers at once, anything else (a FIFO, a
/// pipe, a terminal, a device) may make it wait without end. An open, before it is made,
/// may wait.
enum class BreakTarget : uint8_t { regular_file, waitable };

/// A request as the rules tell it apart: what it is, and what it is made on.
struct BreakCase {
    BreakRequest request;
    BreakTarget target;
};

namespace break_rules {

// The columns of break_rules.def.
enum class MadeInFullOn : uint8_t { nothing, regular_file, anything };
enum class HoldsABreak : uint8_t { no, yes };
enum class WaitsOn : uint8_t { nothing, waitable };

struct Row {
    BreakRequest request;
    MadeInFullOn made_in_full_on;
    HoldsABreak holds;
    WaitsOn waits_on;
};

inline constexpr Row ROWS[] = {
#define BREAK_RULE(request, made_in_full_on, holds, waits_on)                                      \
    {BreakRequest::request, MadeInFullOn::made_in_full_on, HoldsABreak::holds, WaitsOn::waits_on},
#include "runtime/break_rules.def"
#undef BREAK_RULE
};

constexpr bool rows_in_order() {
    for (int i = 0; i < static_cast<int>(sizeof ROWS / sizeof ROWS[0]); ++i)
        if (static_cast<int>(ROWS[i].request) != i) return false;
    return sizeof ROWS / sizeof ROWS[0] == static_cast<int>(BreakRequest::report_write) + 1;
}
static_assert(rows_in_order(), "break_rules.def: one row per request, in order");

constexpr const Row& row(BreakRequest request) {
    return ROWS[static_cast<int>(request)];
}

} // namespace break_rules

/// A request that a break never gives up: bytes that have left the buffer for a regular file,
/// and the release of a handle. A break that comes before it or while it waits is taken once
/// it is made.
constexpr bool made_in_full(BreakCase r) {
    const auto on = break_rules::row(r.request).made_in_full_on;
    return on == break_rules::MadeInFullOn::anything ||
           (on == break_rules::MadeInFullOn::regular_file && r.target == BreakTarget::regular_file);
}

/// A request that, once made, holds a break until its caller holds the handle it opened.
constexpr bool holds_break(BreakRequest request) {
    return break_rules::row(request).holds == break_rules::HoldsABreak::yes;
}

/// A request that may wait without end. Once the run is ending, a break makes it give up.
constexpr bool waits_without_end(BreakCase r) {
    return break_rules::row(r.request).waits_on == break_rules::WaitsOn::waitable &&
           r.target == BreakTarget::waitable;
}

/// Where the run is, as a break meets it.
enum class RunPhase : uint8_t {
    running,    ///< the break hook is in: a break is taken and runs it
    ending,     ///< the hook is out: the run is ending
    late_break, ///< a break came once the run was ending: what would wait gives up
};

} // namespace rt
