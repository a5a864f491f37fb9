// The break gate: the one place where the break rules (break_rules.h) are carried out.
//
// Every host, and the fake host of the unit tests, asks the gate at the same three points of
// each request: before it starts, when it was interrupted as it waited, and once it is made.
// A host supplies only the means: a handler that notes a break in square_break_pending (a
// signal handler, a console handler's thread, an interrupt handler), and a way to make a
// request break-aware, so that a break that comes before it starts or while it waits gives it
// up (a system call that a pending break skips, a cancelled request, a request given up inside
// the interrupt).
#pragma once

#include "runtime/break_rules.h"
#include "runtime/inline_each_call.h"
#include "runtime/os_services.h"

#include <stdint.h>

/// Set by the host's break handler when a keyboard break arrives, and cleared by the gate as
/// it takes the break. The Linux stubs and the MS-DOS handlers read it by name.
extern "C" volatile int square_break_pending;

namespace rt::break_gate {

/// The hook is in: a break that is taken runs it. A break noted before is forgotten.
void install(os::BreakHook hook);

/// The hook is out: the run is ending.
void remove();

/// Forgets a break that came before the program could want it.
void forget();

inline bool break_has_come() {
    return square_break_pending != 0;
}

/// How a request is to be made.
enum class Start : uint8_t {
    plain = 0,       ///< made whatever comes: a break that comes is taken once it is made
    break_aware = 1, ///< a break that comes before it starts, or while it waits, gives it up
    if_ready = 2,    ///< break-aware, and a late break has come: made only if it need not
                     ///< wait; one that would wait gives up and fails
};

// The gate's quick answers, when no break has come, are inlined at each request, where they
// fold to a few instructions (break_gate_quick.h). A build that measures what the tests reach
// makes them plain functions of break_gate.cpp, so that each of their branches counts once.
#if defined(SQUARE_COVERAGE)
#define SQUARE_GATE_QUICK
#else
#define SQUARE_GATE_QUICK SQUARE_INLINE_EACH_CALL
#endif

namespace detail {

// How each request on each target is made while no break is pending: two bits for each, in
// the order of BreakRequest, a regular file before what may wait.
constexpr int shift(BreakCase r) {
    return (static_cast<int>(r.request) * 2 + static_cast<int>(r.target)) * 2;
}

constexpr uint32_t starts_in(RunPhase phase) {
    uint32_t starts = 0;
    for (int request = 0; request <= static_cast<int>(BreakRequest::report_write); ++request)
        for (int target = 0; target <= static_cast<int>(BreakTarget::may_wait); ++target) {
            const BreakCase r = {static_cast<BreakRequest>(request),
                                 static_cast<BreakTarget>(target)};
            // While the run goes on, a break gives up what is not made in full; once it is
            // ending, what may wait, which after a late break is made only if it need not.
            Start start = Start::plain;
            if (phase == RunPhase::running ? !made_in_full(r) : may_wait(r))
                start = phase == RunPhase::late_break ? Start::if_ready : Start::break_aware;
            starts |= static_cast<uint32_t>(start) << shift(r);
        }
    return starts;
}

// The requests that hold a break once made, a bit each.
constexpr uint8_t holding_requests() {
    uint8_t requests = 0;
    for (int request = 0; request <= static_cast<int>(BreakRequest::report_write); ++request)
        if (holds_break(static_cast<BreakRequest>(request))) requests |= uint8_t(1u << request);
    return requests;
}

// The requests on each target that are made in full, a bit each, in the order of shift()/2.
constexpr uint16_t made_in_full_cases() {
    uint16_t cases = 0;
    for (int request = 0; request <= static_cast<int>(BreakRequest::report_write); ++request)
        for (int target = 0; target <= static_cast<int>(BreakTarget::may_wait); ++target)
            if (made_in_full(
                    {static_cast<BreakRequest>(request), static_cast<BreakTarget>(target)}))
                cases |= uint16_t(1u << (request * 2 + target));
    return cases;
}

inline constexpr uint32_t STARTS[] = {starts_in(RunPhase::running), starts_in(RunPhase::ending),
                                      starts_in(RunPhase::late_break)};
inline constexpr uint8_t HOLDING_REQUESTS = holding_requests();
inline constexpr uint16_t MADE_IN_FULL = made_in_full_cases();

struct State {
    uint32_t starts;    // STARTS[phase]
    os::BreakHook hook; // set while the hook is in
    RunPhase phase;
    bool holding;     // an open was made, and its caller does not hold the handle yet
    bool break_taken; // a break was taken in this run
};
extern State state;

// What a request asks when a break has come: out of line, as all that a break asks, for each
// request checks.
[[gnu::noinline, gnu::cold]] Start before_start_otherwise(BreakCase request);
[[gnu::noinline, gnu::cold]] void made_otherwise();

} // namespace detail

/// Before the request starts. A break that has come and that gives the request up is taken
/// here: its hook does not return while the run goes on, and once it does, the request is
/// made as an ending run makes it. A request that a host gave up before it started, for a
/// break, is asked for again.
SQUARE_GATE_QUICK Start before_start(BreakCase request);

/// The request was interrupted as it waited: true when it is made again (from before_start),
/// false when a break gives it up and it fails. A break that gives it up is taken first.
[[gnu::noinline, gnu::cold]] bool made_again(BreakCase request);

/// The request was made, or failed: a break that has come is taken now, unless an open was
/// made, which holds it until open_ended.
SQUARE_GATE_QUICK void made(BreakCase request);

/// The open under way is over: its caller holds the handle, and a break that came waits for
/// the next request (`handle_held`), or it failed and a break is taken now. Until then every
/// request belongs to the open and holds a break.
SQUARE_GATE_QUICK void open_ended(bool handle_held);

/// True once a break has come in this run: one is pending, or one was taken.
bool run_met_a_break();

/// True while a break that the flow has not taken yet, or a late break, gives up whatever
/// waits: a host whose break handler runs beside the flow cancels a waiting request so long.
bool gives_up_waiting();

} // namespace rt::break_gate

#if !defined(SQUARE_COVERAGE)
#include "runtime/break_gate_quick.h"
#endif
