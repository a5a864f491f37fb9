// What both fakes of fake_host.h share: the in-memory files, the log, the fault injector and the
// way a run ends. Each fake names its open files by its own key: a handle of the seam, or a
// descriptor of the backend; 0 and 1 are standard input and output.
#pragma once

#include "fake_host.h"
#include "runtime/break_gate.h"
#include "runtime/request_loop.h"

#include <functional>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake {

struct File {
    std::string bytes;
    bool directory = false;
    bool device = false;
};

struct OpenFile {
    std::string name;
    size_t position = 0;
    bool writable = false;
};

struct State {
    std::map<std::string, File> files;
    std::map<long, OpenFile> open; // by handle or descriptor
    std::string standard_input;
    size_t standard_input_pos = 0;
    bool stdout_is_device = false;
    std::string standard_output;
    std::string console;
    std::vector<std::string> log;
    std::vector<Fault> faults;
    std::map<Op, int> counts;
    int requests = 0; // every request of the run so far
    bool fault_hit = false;
    std::optional<uint16_t> accepted; // what the write under way accepts, at most
    bool console_written_with_hooks = false;
    uint16_t read_chunk = 0xFFFF;
};
extern State state;

/// What the faults injected for a request do to it.
struct Meeting {
    uint16_t injected = 0;      // the host error it fails with, or 0
    bool break_before = false;  // a break came before it started
    bool break_waiting = false; // a break comes while it waits, once
    bool waits = false;         // ... and so it would wait
    bool break_at_end = false;  // a break comes once it is made
};

/// Counts a request and finds the faults injected for it; a break that comes before it
/// starts comes now.
Meeting meet(Op op);

/// A request of a fake as the request loop (runtime/request_loop.h) makes it: the faults met
/// on its way, and `make`, what it does when it is made.
struct FakeTry {
    Meeting meeting;
    std::function<void()> make;
    rt::Tried try_once(rt::break_gate::Start start);
    /// A request that a break meets as it waits would wait; any other is made at once.
    bool ready_now() const { return !meeting.waits; }
    rt::Waited wait_once(rt::break_gate::Start) { return rt::Waited::ready; }
};

/// Makes a request of `op` through the request loop: answers false when a break gave it up;
/// otherwise `make` ran, unless an injected failure failed it, whose host error is in
/// `injected`.
template <class Make>
bool request(Op op, rt::BreakCase kind, uint16_t& injected, Make make) {
    FakeTry attempt = {meet(op), nullptr};
    injected = attempt.meeting.injected;
    attempt.make = [&] {
        if (injected == 0) make();
    };
    return rt::make_request(kind, attempt);
}

/// The files of the fakes are regular files, unless marked as character devices.
rt::BreakTarget target_of(long key);

/// How the log names an open file.
std::string name_of(long key);

/// What a request on the files met.
enum class Fs { ok, not_found, is_directory, bad_handle };

/// Opens `name` as `key`: an existing file for reading (a directory too, if
/// `directory_for_reading`), or creates or truncates it.
Fs open_file(const std::string& name, bool reading, bool directory_for_reading, long key);
Fs read_file(long key, uint8_t* buffer, uint16_t count, uint16_t& got);
/// Writes what the write under way accepts of `count` bytes.
Fs write_file(long key, const uint8_t* bytes, uint16_t count, uint16_t& written);
/// A character of the report.
void put_report(char c);

/// Ends the run that run() started, with `status`.
[[noreturn]] void end_run(uint8_t status);

/// What the fake linked in keeps of its own, made new by reset().
void reset_fake();

} // namespace fake
