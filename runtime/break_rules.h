// What a keyboard break does to a request of the run: one table for every host.
//
// A break ends the run with exit status 255, but where it lands decides what the files hold
// afterwards. The rule is the same on every host: a request that has not begun, or that is
// waiting for data that may never come, is given up, so that "output.txt" is neither created
// nor truncated by a run already broken off; a write whose bytes have left the program's
// buffer is always made in full, so that no digits are lost; an open that has been made waits
// until the caller holds its handle, so that the termination can release it. Once the run is
// ending, a break ends nothing: it only makes a request that waits give up, and it is
// remembered, so that every later request that would wait gives up at once.
//
// A host asks `break_effect` what to do and supplies only the means: how it knows that a break
// has come, how a request is given up before or while it waits, and what its files are.
#pragma once

#include <stddef.h>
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
    given_up, ///< ending, and a late break has come: a request that would wait gives up
};

/// What the break does.
enum class BreakEffect : uint8_t {
    ends_run,       ///< the request is not made, or given up as it waits; the run ends
    ends_run_after, ///< the request is made in full (again, if it was interrupted), then the
                    ///< run ends
    held,           ///< the run ends at the start of the next request, once the caller
                    ///< holds the handle that was opened and can release it
    fails,          ///< ending: the request gives up and fails; the termination goes on
    if_ready,       ///< ending: made if it need not wait; otherwise it gives up and fails
    none,           ///< ending: the request is made in full; the termination goes on
};

/// One row of the break table (break_rules.def).
struct BreakRow {
    BreakRequest request;
    BreakTarget target;
    BreakEffect running[3]; ///< before the request starts, while it waits, once it is made
    BreakEffect ending[2];  ///< before it starts, while it waits
    BreakEffect given_up;   ///< before it starts
};

inline constexpr BreakRow BREAK_TABLE[] = {
#define BREAK_RULE(request, target, start, waiting, made, ending_start, ending_waiting,            \
                   given_up_start)                                                                 \
    {BreakRequest::request,                                                                        \
     BreakTarget::target,                                                                          \
     {BreakEffect::start, BreakEffect::waiting, BreakEffect::made},                                \
     {BreakEffect::ending_start, BreakEffect::ending_waiting},                                     \
     BreakEffect::given_up_start},
#include "runtime/break_rules.def"
#undef BREAK_RULE
};

constexpr int break_row(BreakRequest request, BreakTarget target) {
    return static_cast<int>(request) * 2 + static_cast<int>(target);
}

constexpr bool rows_in_order() {
    for (int i = 0; i < static_cast<int>(sizeof BREAK_TABLE / sizeof BREAK_TABLE[0]); ++i)
        if (break_row(BREAK_TABLE[i].request, BREAK_TABLE[i].target) != i) return false;
    return sizeof BREAK_TABLE / sizeof BREAK_TABLE[0] ==
           static_cast<size_t>(break_row(BreakRequest::report_write, BreakTarget::may_wait) + 1);
}
static_assert(rows_in_order(), "break_rules.def: one row per request and target, in order");

// One effect of a row. The two targets are read apart, so that where the request and the
// moment are known when compiling, the answer is one of two constants.
constexpr BreakEffect row_effect(const BreakRow& row, BreakMoment moment, RunPhase phase) {
    if (phase == RunPhase::running) return row.running[static_cast<int>(moment)];
    if (moment == BreakMoment::once_made) return BreakEffect::none;
    if (phase == RunPhase::given_up && moment == BreakMoment::before_start) return row.given_up;
    return row.ending[static_cast<int>(moment)];
}

/// The table: what a break seen at `moment` of `request` on `target` does in `phase`.
constexpr BreakEffect break_effect(BreakRequest request, BreakTarget target, BreakMoment moment,
                                   RunPhase phase) {
    const BreakEffect on_file =
        row_effect(BREAK_TABLE[break_row(request, BreakTarget::regular_file)], moment, phase);
    const BreakEffect on_waiting =
        row_effect(BREAK_TABLE[break_row(request, BreakTarget::may_wait)], moment, phase);
    return target == BreakTarget::regular_file ? on_file : on_waiting;
}

/// One bit per row of the table, set where a break seen at `moment` while the run goes on
/// does `effect`: for a host's requests of every run, a test of one bit.
constexpr uint32_t rows_where(BreakMoment moment, BreakEffect effect) {
    uint32_t rows = 0;
    for (const BreakRow& row : BREAK_TABLE)
        if (row.running[static_cast<int>(moment)] == effect)
            rows |= uint32_t{1} << break_row(row.request, row.target);
    return rows;
}

/// True when a break seen at that moment gives the request up: it is not made, or not made
/// again, and fails.
constexpr bool gives_up(BreakEffect effect) {
    return effect == BreakEffect::ends_run || effect == BreakEffect::fails;
}

} // namespace rt
