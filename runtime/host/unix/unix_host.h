// What the two Unix hosts share, whichever way they make their requests (the program's own
// system calls on Linux, the C library's elsewhere): the program's handles for the files it
// opens, and the services of the seam built on them (unix_host.cpp). Each backend supplies
// only the calls declared at the end of this file, made its own way, and meets a keyboard
// break at the break gate (runtime/break_gate.h).
#pragma once

#include "runtime/break_gate.h"
#include "runtime/os_services.h"

#include <stdint.h>

namespace os::unix_host {

using rt::BreakCase;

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
                                                 : rt::BreakTarget::waitable;
    }

  private:
    static constexpr int SLOTS = 4;
    static constexpr Handle LIMIT = FIRST_FILE_HANDLE + SLOTS;

    long slot_descriptor[SLOTS] = {};
    bool regular[LIMIT] = {}; // the handle is a regular file
};

// The state of the run that the shared services and the backend's requests use alike.
extern FileHandles files;
extern int last_error; // errno of the last failed request

// The calls each Unix backend makes its own way. A request answers its result, or -1 with
// last_error set; it is made again when a signal other than a break interrupts it, and meets
// a keyboard break at the break gate as `kind`.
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

/// Releases `fd` in one try, which meets a break once it is made: 0, or the error number.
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
