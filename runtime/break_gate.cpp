#include "runtime/break_gate.h"

#if defined(SQUARE_COVERAGE)
#include "runtime/break_gate_quick.h"
#endif

volatile int square_break_pending;

namespace rt::break_gate {

detail::State detail::state;

namespace {

using detail::state;

void enter(RunPhase phase) {
    state.phase = phase;
    state.starts = detail::STARTS[static_cast<int>(phase)];
}

[[gnu::noinline, gnu::cold]] void take() {
    square_break_pending = 0;
    state.break_taken = true;
    if (state.hook != nullptr) state.hook();
    // The hook returns only once the run is ending: a break taken then is a late break.
    enter(RunPhase::late_break);
}

// True when a break that comes before the request starts, or while it waits, gives it up.
bool gives_up(BreakCase request) {
    return (state.starts >> detail::shift(request) & 3) != 0;
}

} // namespace

void install(os::BreakHook on_break) {
    state.hook = on_break;
    enter(RunPhase::running);
    state.holding = false;
    state.break_taken = false;
}

void remove() {
    state.hook = nullptr;
    if (state.phase == RunPhase::running) enter(RunPhase::ending);
}

void forget() {
    square_break_pending = 0;
}

Start detail::before_start_otherwise(BreakCase request) {
    if (state.holding) return Start::plain;
    if (square_break_pending != 0 && gives_up(request)) take();
    return static_cast<Start>(state.starts >> shift(request) & 3);
}

bool made_again(BreakCase request) {
    if (square_break_pending == 0 || state.holding || !gives_up(request)) return true;
    take();
    return !gives_up(request);
}

void detail::made_otherwise() {
    if (!state.holding) take();
}

bool run_met_a_break() {
    return square_break_pending != 0 || state.break_taken;
}

bool gives_up_waiting() {
    return square_break_pending != 0 || state.phase == RunPhase::late_break;
}

} // namespace rt::break_gate
