// What the two Unix hosts share, whichever way they make their requests (the program's own
// system calls on Linux, the C library's elsewhere): the program's handles for the files it
// opens, and the rules by which a request meets a keyboard break. Each host has exactly one
// of each, for the whole run.
#pragma once

#include "runtime/os_services.h"

#include <stdint.h>

namespace os::unix_host {

// How a request meets a keyboard break.
enum class Completion : uint8_t {
    gives_up,       // it may wait for ever (a FIFO, a pipe, a device): a break gives it up
    ending_in_full, // made in full once the run is ending (a read of a regular file)
    in_full,        // always made in full, the break taken at its end: a write to a regular
                    // file, whose bytes have left the buffer and would be lost
};

// The program's handles for the files it opens: handle FIRST_FILE_HANDLE + n is slot n, which
// holds its descriptor plus one (0: free). Handles 0-2 are the process's own descriptors. A
// handle of 16 bits so names any descriptor, even one above 0xFFFF.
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

    Completion reading(Handle handle) const {
        return is_regular(handle) ? Completion::ending_in_full : Completion::gives_up;
    }

    Completion writing(Handle handle) const {
        return is_regular(handle) ? Completion::in_full : Completion::gives_up;
    }

  private:
    static constexpr int SLOTS = 4;
    static constexpr Handle LIMIT = FIRST_FILE_HANDLE + SLOTS;

    bool is_regular(Handle handle) const { return handle < LIMIT && regular[handle]; }

    long slot_descriptor[SLOTS] = {};
    bool regular[LIMIT] = {}; // the handle is a regular file
};

// The keyboard break over a run. The host's SIGINT handler sets `pending`; the host's requests
// ask these rules what a break that has come means for them.
template <auto& pending>
class BreakRules {
  public:
    void install(BreakHook on_break) {
        hook = on_break;
        ending = false;
        giving_up = false;
    }

    /// The hook is taken away: the run is ending.
    void remove() {
        hook = nullptr;
        ending = true;
    }

    bool has_come() const { return pending != 0; }

    /// Forgets a break that came before the program could want it.
    void forget() { pending = 0; }

    /// Runs the hook for a break that has arrived. It does not return while the run goes on;
    /// when it does, the run is ending. `last_error` is kept.
    void take(int& last_error) {
        if (pending != 0) run_hook(last_error);
    }

    /// Taken at the end of a request, unless an open holds it.
    void take_unless_held(int& last_error) {
        if (!holding) take(last_error);
    }

    /// An open is under way: a break at its end waits until the caller holds the handle and
    /// can release it.
    void hold(bool held) { holding = held; }

    /// A late break made a waiting request give up, and this one could wait too: it gives up
    /// before it starts.
    bool given_up(Completion completion) const {
        return ending && giving_up && completion == Completion::gives_up;
    }

    /// A request may give up before it starts: the run goes on and the request is not one
    /// that is always made in full.
    bool may_abandon(Completion completion) const {
        return !ending && completion != Completion::in_full;
    }

    /// A request was waiting when a break came: answers true when it gives up for it,
    /// whatever it was doing lost, with every later request that could wait; false when it is
    /// made again. The break is taken first, which returns only once the run is ending.
    bool gives_up_waiting(Completion completion, int& last_error) {
        take(last_error);
        if (completion != Completion::gives_up) return false;
        giving_up = true;
        return true;
    }

  private:
    // Out of line: a break is rare, and each request checks for one.
    [[gnu::noinline]] void run_hook(int& last_error) {
        pending = 0;
        const int saved_error = last_error;
        if (hook != nullptr) hook();
        ending = true;
        last_error = saved_error;
    }

    BreakHook hook = nullptr; // set while the hooks are installed
    bool ending = false;      // the run is ending: the hook returned once, or was removed
    bool giving_up = false;   // a late break made a waiting request give up: so do later ones
    bool holding = false;     // an open is under way: a break at its end waits
};

} // namespace os::unix_host
