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

/// Before the request starts. A break that has come and that gives the request up is taken
/// here: its hook does not return while the run goes on, and once it does, the request is
/// made as an ending run makes it. A request that a host gave up before it started, for a
/// break, is asked for again. While an open holds a break, every request is plain.
Start before_start(BreakCase request);

/// The request was interrupted as it waited: true when it is made again (from before_start),
/// false when a break gives it up and it fails. A break that gives it up is taken first.
bool made_again(BreakCase request);

/// The request was made, or failed: a break that has come is taken now, unless an open was
/// made, which holds it until open_ended.
void made(BreakCase request);

/// The open under way is over: its caller holds the handle, and a break that came waits for
/// the next request (`handle_held`), or it failed and a break is taken now. Until then every
/// request belongs to the open and holds a break.
void open_ended(bool handle_held);

/// True while the break hook is in.
bool hook_installed();

/// True once a break has come in this run: one is pending, or one was taken.
bool run_met_a_break();

/// How many breaks the flow has taken in this run.
unsigned breaks_taken();

/// True while a break that the flow has not taken yet, or a late break, gives up whatever
/// waits: a host whose break handler runs beside the flow cancels a waiting request so long.
bool gives_up_waiting();

} // namespace rt::break_gate
