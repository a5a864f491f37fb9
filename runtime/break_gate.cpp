#include "runtime/break_gate.h"

volatile int square_break_pending;

namespace rt::break_gate {

namespace {

constexpr int PHASES = static_cast<int>(RunPhase::late_break) + 1;
constexpr int REQUESTS = static_cast<int>(BreakRequest::report_write) + 1;
constexpr int TARGETS = static_cast<int>(BreakTarget::waitable) + 1;

// How a request on a target is made in a phase of the run: while the run goes on, a break
// gives up what is not made in full; once it is ending, what may wait, which after a late
// break is made only if it need not.
constexpr Start start_in(RunPhase phase, BreakCase r) {
    const bool given_up = phase == RunPhase::running ? !made_in_full(r) : waits_without_end(r);
    if (!given_up) return Start::plain;
    return phase == RunPhase::late_break ? Start::if_ready : Start::break_aware;
}

struct StartTable {
    Start start[PHASES][REQUESTS][TARGETS];
};

constexpr StartTable start_table() {
    StartTable table = {};
    for (int phase = 0; phase < PHASES; ++phase)
        for (int request = 0; request < REQUESTS; ++request)
            for (int target = 0; target < TARGETS; ++target)
                table.start[phase][request][target] =
                    start_in(static_cast<RunPhase>(phase), {static_cast<BreakRequest>(request),
                                                            static_cast<BreakTarget>(target)});
    return table;
}

constexpr StartTable STARTS = start_table();

struct State {
    os::BreakHook hook; // set while the hook is in
    RunPhase phase;
    bool holding;          // an open was made, and its caller does not hold the handle yet
    unsigned breaks_taken; // in this run
} state;

Start start_of(BreakCase r) {
    return STARTS.start[static_cast<int>(state.phase)][static_cast<int>(r.request)]
                       [static_cast<int>(r.target)];
}

// True when a break that comes before the request starts, or while it waits, gives it up.
bool gives_up(BreakCase r) {
    return start_of(r) != Start::plain;
}

void take() {
    square_break_pending = 0;
    ++state.breaks_taken;
    if (state.hook != nullptr) state.hook();
    // The hook returns only once the run is ending: a break taken then is a late break.
    state.phase = RunPhase::late_break;
}

} // namespace

void install(os::BreakHook on_break) {
    state = {on_break, RunPhase::running, false, 0};
}

void remove() {
    state.hook = nullptr;
    if (state.phase == RunPhase::running) state.phase = RunPhase::ending;
}

void forget() {
    square_break_pending = 0;
}

Start before_start(BreakCase request) {
    if (state.holding) return Start::plain;
    if (square_break_pending != 0 && gives_up(request)) take();
    return start_of(request);
}

bool made_again(BreakCase request) {
    if (square_break_pending == 0 || state.holding || !gives_up(request)) return true;
    take();
    return !gives_up(request);
}

void made(BreakCase request) {
    if (holds_break(request.request)) state.holding = true;
    if (square_break_pending != 0 && !state.holding) take();
}

void open_ended(bool handle_held) {
    state.holding = false;
    if (!handle_held && square_break_pending != 0) take();
}

bool hook_installed() {
    return state.hook != nullptr;
}

bool run_met_a_break() {
    return square_break_pending != 0 || state.breaks_taken != 0;
}

unsigned breaks_taken() {
    return state.breaks_taken;
}

bool gives_up_waiting() {
    return square_break_pending != 0 || state.phase == RunPhase::late_break;
}

} // namespace rt::break_gate
