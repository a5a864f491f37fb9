// What the two Unix hosts share, whichever way they make their requests (the program's own
// system calls on Linux, the C library's elsewhere): the program's handles for the files it
// opens, and the rules by which a request meets a keyboard break. Each host has exactly one
// of each, for the whole run.
#pragma once

#include "runtime/break_rules.h"
#include "runtime/os_services.h"

#include <stdint.h>

// The SIGINT handler of either Unix host sets it; the requests ask the break rules below what a
// break that has come means for them. The Linux stubs read it by name.
extern "C" volatile int square_break_pending;

namespace os::unix_host {

// A request as the break table tells it apart: what it is, and what it is made on.
struct BreakCase {
    rt::BreakRequest request;
    rt::BreakTarget target;
};

// The program's handles for the files it opens: handle FIRST_FILE_HANDLE + n is slot n, which
// holds its descriptor plus one (0: free). Handles 0-2 are the process's own descriptors. The
// table, not the handle's 16 bits, holds the descriptor, which may be above 0xFFFF.
class FileHandles {
  public:
    static constexpr Handle FIRST_FILE_HANDLE = 3;

    /// A free slot, or -1 when every one is taken.
    int free_slot() const {
        for (int slot = 0; slot < SLOTS; ++slot)
            if (slot_descriptor[slot] == 0) return slot;
        return -1;
    }

    Handle attach(int slot, long fd, bool is_regular_file) {
        slot_descriptor[slot] = fd + 1;
        const auto handle = static_cast<Handle>(FIRST_FILE_HANDLE + slot);
        note_regular(handle, is_regular_file);
        return handle;
    }

    /// Frees the handle's slot; answers its descriptor.
    long release(Handle handle) {
        const long fd = descriptor(handle);
        note_regular(handle, false);
        if (handle >= FIRST_FILE_HANDLE && handle < LIMIT)
            slot_descriptor[handle - FIRST_FILE_HANDLE] = 0;
        return fd;
    }

    long descriptor(Handle handle) const {
        if (handle < FIRST_FILE_HANDLE) return handle;
        return handle < LIMIT ? slot_descriptor[handle - FIRST_FILE_HANDLE] - 1 : -1;
    }

    void note_regular(Handle handle, bool is_regular_file) {
        if (handle < LIMIT) regular[handle] = is_regular_file;
    }

    BreakCase reading(Handle handle) const { return {rt::BreakRequest::read, target(handle)}; }

    BreakCase writing(Handle handle) const { return {rt::BreakRequest::write, target(handle)}; }

    rt::BreakTarget target(Handle handle) const {
        return handle < LIMIT && regular[handle] ? rt::BreakTarget::regular_file
                                                 : rt::BreakTarget::may_wait;
    }

  private:
    static constexpr int SLOTS = 4;
    static constexpr Handle LIMIT = FIRST_FILE_HANDLE + SLOTS;

    long slot_descriptor[SLOTS] = {};
    bool regular[LIMIT] = {}; // the handle is a regular file
};

// The keyboard break over a run, as the break table has it.
class BreakRules {
  public:
    void install(BreakHook on_break) {
        hook = on_break;
        phase = rt::RunPhase::running;
    }

    /// The hook is taken away: the run is ending.
    void remove() {
        hook = nullptr;
        if (phase == rt::RunPhase::running) phase = rt::RunPhase::ending;
    }

    bool has_come() const { return square_break_pending != 0; }

    /// Forgets a break that came before the program could want it.
    void forget() { square_break_pending = 0; }

    /// What a break seen at `moment` of the request does. Between an open that was made and
    /// the moment its caller holds the handle, every request belongs to that open.
    rt::BreakEffect effect(BreakCase request, rt::BreakMoment moment) const {
        if (opened) return rt::BreakEffect::held;
        return rt::break_effect(request.request, request.target, moment, phase);
    }

    /// A break that came before the request gives it up: it is not made.
    bool gives_up_before_start(BreakCase request) const {
        return rt::gives_up(effect(request, rt::BreakMoment::before_start));
    }

    /// Runs the hook for a break that has arrived. It does not return while the run goes on;
    /// when it does, the run is ending. `last_error` is kept.
    void take(int& last_error) {
        if (square_break_pending != 0) run_hook(last_error);
    }

    /// The request is made: the break is taken, unless the table holds it.
    void take_once_made(BreakCase request, int& last_error) {
        if (effect(request, rt::BreakMoment::once_made) != rt::BreakEffect::held) take(last_error);
    }

    /// An open was made, and its caller does not hold the handle yet (true), or now does.
    void hold_opened(bool held) { opened = held; }

    /// A request was interrupted as it waited and a break has come: answers true when it
    /// gives up, whatever it was doing lost; false when it is made again. A break that gives
    /// it up is taken first, which returns only once the run is ending; one that lets it be
    /// made waits for its end.
    bool gives_up_waiting(BreakCase request, int& last_error) {
        if (!rt::gives_up(effect(request, rt::BreakMoment::while_waiting))) return false;
        take(last_error);
        if (!rt::gives_up(effect(request, rt::BreakMoment::while_waiting))) return false;
        if (phase != rt::RunPhase::running) phase = rt::RunPhase::given_up;
        return true;
    }

  private:
    // Out of line: a break is rare, and each request checks for one.
    [[gnu::noinline]] void run_hook(int& last_error) {
        square_break_pending = 0;
        const int saved_error = last_error;
        if (hook != nullptr) hook();
        if (phase == rt::RunPhase::running) phase = rt::RunPhase::ending;
        last_error = saved_error;
    }

    BreakHook hook = nullptr;                  // set while the hooks are installed
    rt::RunPhase phase = rt::RunPhase::ending; // running from install until the hook returns
    bool opened = false; // an open was made and its caller does not hold the handle yet
};

} // namespace os::unix_host
