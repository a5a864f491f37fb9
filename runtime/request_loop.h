// The request loop: how every host makes each request of a run, around the break gate.
//
// A request is asked for at the gate, tried, and then, by what the try came to, made again,
// waited for or given up. What a break does at each of those points is decided here once, for
// every host, and the tests' fake host runs the same loop. A host supplies only what differs
// on its system, as a type with three members:
//
//     rt::Tried try_once(rt::break_gate::Start start);  // makes the request once, as `start`
//                                                       // says: break-aware or plain
//     bool ready_now();                                 // it would not wait (after a late
//                                                       // break); true if it cannot tell
//     rt::Waited wait_once(rt::break_gate::Start start); // waits once until it may be tried
//                                                       // again, as `start` says
//
// and keeps what the request answered for itself.
#pragma once

#include "runtime/break_gate.h"
#include "runtime/break_rules.h"

#include <stdint.h>

namespace rt {

/// What one try of a request came to.
enum class Tried : uint8_t {
    made,        ///< it was made, or failed for a reason of its own
    not_started, ///< a break came before it started: the gate is asked again
    interrupted, ///< a signal interrupted it as it waited (EINTR)
    would_wait,  ///< it would have waited (EAGAIN), or it waited and a break cancelled it
};

/// What one wait for a request came to.
enum class Waited : uint8_t {
    ready,       ///< the request may be tried again
    not_started, ///< a break came before the wait started: the gate is asked again
    interrupted, ///< a signal interrupted the wait
};

/// The members of a request that never waits apart: it is made at once, or waits inside its
/// own try, where the host gives it up for a break.
struct NeverWaits {
    bool ready_now() { return true; }
    Waited wait_once(break_gate::Start) { return Waited::ready; }
};

namespace request_loop {

// Waits until a request that would wait may be tried again: true when it may, false when a
// break gives it up. Once a late break has come, a request that would wait gives up at once.
template <class Request>
bool waited_until_ready(BreakCase kind, Request& request) {
    for (;;) {
        const break_gate::Start start = break_gate::before_start(kind);
        if (start == break_gate::Start::if_ready) return false;
        switch (request.wait_once(start)) {
        case Waited::ready:
            return true;
        case Waited::not_started:
            continue;
        case Waited::interrupted:
            // Tried again, after a signal other than a break: the request answers for itself.
            return break_gate::made_again(kind);
        }
    }
}

} // namespace request_loop

/// Makes one request as the break gate says: made again when a signal other than a break
/// interrupts it, once it is ready when it would wait, and given up when a break gives it up.
/// Answers true when it was made (the request keeps its answer, a failure of its own
/// included), false when a break gave it up.
template <class Request>
bool make_request(BreakCase kind, Request& request) {
    // Once a break has come, a try that the system refuses (interrupted, or it would wait) while
    // the break stands as it stood at the last refusal, none taken since, shows a system that
    // keeps refusing the request, whose bytes no wait can save: it gives up then, whatever it
    // is made on, so that the break ends the run. A refusal that a break causes, which the gate
    // takes, is made again as the rules say.
    bool refused_after_break = false;
    bool pending_then = false;
    unsigned taken_then = 0;
    for (;;) {
        const break_gate::Start start = break_gate::before_start(kind);
        // After a late break, a request is made only if it need not wait.
        if (start == break_gate::Start::if_ready && !request.ready_now()) return false;
        const Tried tried = request.try_once(start);
        if (tried == Tried::made) {
            break_gate::made(kind);
            return true;
        }
        if (tried == Tried::not_started) continue;
        if (break_gate::run_met_a_break()) {
            const bool pending = break_gate::break_has_come();
            const unsigned taken = break_gate::breaks_taken();
            if (refused_after_break && pending == pending_then && taken == taken_then) return false;
            refused_after_break = true;
            pending_then = pending;
            taken_then = taken;
        }
        if (tried == Tried::interrupted) {
            // A late break gives up what would wait, but what is ready is made again: a write
            // to a terminal answers EINTR to a signal without having waited.
            if (!break_gate::made_again(kind) && !request.ready_now()) return false;
            continue;
        }
        if (!request_loop::waited_until_ready(kind, request)) return false;
    }
}

} // namespace rt
