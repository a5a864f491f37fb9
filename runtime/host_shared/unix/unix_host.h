// What the two Unix hosts share, whichever way they make their requests (the program's own
// system calls on Linux, the C library's elsewhere): the program's handles for the files it
// opens, the rules by which a request meets a keyboard break, and the services of the seam
// built on them (unix_host.cpp). Each backend supplies only the calls declared at the end of
// this file, made its own way.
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

    /// How a request is to be made, as a break that comes before it starts would meet it.
    enum class Start : uint8_t {
        plain,       // made whatever comes: the break is taken at its end
        break_aware, // a break that comes before it starts gives it up
        if_ready,    // a late break has come: made only if it need not wait
    };

    Start start(BreakCase request) const {
        if (opened) return Start::plain;
        if (phase == rt::RunPhase::running) {
            constexpr uint32_t GIVEN_UP =
                rt::rows_where(rt::BreakMoment::before_start, rt::BreakEffect::ends_run);
            return (GIVEN_UP >> rt::break_row(request.request, request.target) & 1) != 0
                       ? Start::break_aware
                       : Start::plain;
        }
        return start_otherwise(request);
    }

    /// Runs the hook for a break that has arrived. It does not return while the run goes on;
    /// when it does, the run is ending. `last_error` is kept.
    void take(int& last_error) {
        if (square_break_pending != 0) run_hook(last_error);
    }

    /// The request is made: a break that came is taken, unless the table holds it.
    void take_once_made(BreakCase request, int& last_error) {
        if (square_break_pending != 0) take_if_not_held(request, last_error);
    }

    /// An open was made, and its caller does not hold the handle yet (true), or now does.
    void hold_opened(bool held) { opened = held; }

    /// The request was not started for a break (`before_start`), or was interrupted as it
    /// waited: answers true when it is made again, false when it gives up, whatever it was
    /// doing lost. A break that gives it up is taken first, which returns only once the run
    /// is ending; one that lets it be made is taken at its end.
    [[gnu::noinline, gnu::cold]] bool made_again(BreakCase request, bool before_start,
                                                 int& last_error) {
        if (before_start) {
            take(last_error);
            return true;
        }
        if (!has_come() || !gives_up(request, rt::BreakMoment::while_waiting)) return true;
        take(last_error);
        return !gives_up(request, rt::BreakMoment::while_waiting);
    }

  private:
    bool gives_up(BreakCase request, rt::BreakMoment moment) const {
        return rt::gives_up(effect(request, moment));
    }

    // Out of line, like the rest of what a break or an ending run asks: each request checks.
    [[gnu::noinline, gnu::cold]] Start start_otherwise(BreakCase request) const {
        return effect(request, rt::BreakMoment::before_start) == rt::BreakEffect::if_ready
                   ? Start::if_ready
                   : Start::plain;
    }

    [[gnu::noinline, gnu::cold]] void take_if_not_held(BreakCase request, int& last_error) {
        if (effect(request, rt::BreakMoment::once_made) != rt::BreakEffect::held)
            run_hook(last_error);
    }

    // Out of line: a break is rare, and each request checks for one.
    [[gnu::noinline, gnu::cold]] void run_hook(int& last_error) {
        square_break_pending = 0;
        const int saved_error = last_error;
        if (hook != nullptr) hook();
        // The hook returns only once the run is ending: a break that came then is remembered.
        phase = rt::RunPhase::given_up;
        last_error = saved_error;
    }

    BreakHook hook = nullptr; // set while the hooks are installed
    // Running from install until the hook returns; no break is seen before the install, and
    // a zero start keeps the rules out of the program file's data.
    rt::RunPhase phase = rt::RunPhase::running;
    bool opened = false; // an open was made and its caller does not hold the handle yet
};

// The state of the run that the shared services and the backend's requests use alike.
extern BreakRules breaks;
extern FileHandles files;
extern int last_error; // errno of the last failed request

// The calls each Unix backend makes its own way. A request answers its result, or -1 with
// last_error set; it is made again when a signal other than a break interrupts it, and meets
// a keyboard break as the break table says for `kind`.
namespace backend {

/// Opens `name`: for reading an existing file, or creating or truncating it for writing. A
/// FIFO's open waits for its other end, break-aware.
long open(const char* name, bool reading, BreakCase kind);

/// A copy of `fd` on the lowest free descriptor from 3 on.
long duplicate_above_process_handles(long fd, BreakCase kind);

/// The type and mode bits (st_mode) of the file behind `fd`; false when the query failed.
bool query(long fd, unsigned& mode, BreakCase request);

long read(long fd, uint8_t* buffer, uint16_t count, BreakCase kind);
long write(long fd, const uint8_t* bytes, uint16_t count, BreakCase kind);

/// Releases `fd` in one try: 0, or the error number.
int close(long fd);

/// Catches SIGINT for the break handler, with no SA_RESTART, so that a waiting request comes
/// back to take the break. Answers false when SIGINT was ignored: it is left so.
bool catch_breaks();

/// Ignores `signal` from now on.
void ignore_signal(int signal);

/// Ends the process with `status`, running nothing of the C library's.
[[noreturn]] void exit(uint8_t status);

} // namespace backend

} // namespace os::unix_host
