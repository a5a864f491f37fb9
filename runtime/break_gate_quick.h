// The break gate's answers for a request when no break has come: inlined at each request of a
// host (break_gate.h), or, in a build that measures what the tests reach, the plain functions
// of break_gate.cpp.
#pragma once

#include "runtime/break_gate.h"

namespace rt::break_gate {

// While the run goes on and no break has come, what is not made in full is made break-aware;
// anything else asks the rest of the gate.
SQUARE_GATE_QUICK Start before_start(BreakCase request) {
    // running is phase 0: one test for both.
    static_assert(static_cast<int>(RunPhase::running) == 0);
    if ((square_break_pending | static_cast<int>(detail::state.phase)) == 0)
        return (detail::MADE_IN_FULL >> detail::shift(request) / 2 & 1) != 0 ? Start::plain
                                                                             : Start::break_aware;
    return detail::before_start_otherwise(request);
}

SQUARE_GATE_QUICK void made(BreakCase request) {
    if ((detail::HOLDING_REQUESTS >> static_cast<int>(request.request) & 1) != 0)
        detail::state.holding = true;
    if (square_break_pending != 0) detail::made_otherwise();
}

SQUARE_GATE_QUICK void open_ended(bool handle_held) {
    detail::state.holding = false;
    if (!handle_held && square_break_pending != 0) detail::made_otherwise();
}

} // namespace rt::break_gate
