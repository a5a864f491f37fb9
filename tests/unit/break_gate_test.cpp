// The break gate against the promises the program makes about a keyboard break, over every
// request and target, with a break at each moment of a request: before it starts, while it
// waits and once it is made, while the run goes on and once it is ending.
#include "runtime/break_gate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rt::BreakCase;
using rt::BreakRequest;
using rt::BreakTarget;
namespace gate = rt::break_gate;
using Start = gate::Start;

const BreakRequest REQUESTS[] = {BreakRequest::open_input,  BreakRequest::create_output,
                                 BreakRequest::read,        BreakRequest::write,
                                 BreakRequest::close,       BreakRequest::device_query,
                                 BreakRequest::report_write};
const BreakTarget TARGETS[] = {BreakTarget::regular_file, BreakTarget::waitable};

int hook_runs; // the times the break hook ran: the run ended there
void hook() {
    ++hook_runs;
}

std::string label(BreakCase r) {
    static const char* const request_names[] = {
        "open_input", "create_output", "read", "write", "close", "device_query", "report_write"};
    static const char* const target_names[] = {"regular_file", "waitable"};
    return std::string("request ") + request_names[static_cast<int>(r.request)] + ", target " +
           target_names[static_cast<int>(r.target)];
}

// What the promises are about, said from what the requests are.
bool bytes_for_a_file(BreakCase r) {
    return (r.request == BreakRequest::write || r.request == BreakRequest::report_write) &&
           r.target == BreakTarget::regular_file;
}
bool releases_a_handle(BreakCase r) {
    return r.request == BreakRequest::close;
}
bool opens(BreakCase r) {
    return r.request == BreakRequest::open_input || r.request == BreakRequest::create_output;
}
// A request on what may wait without end: a close or a query answers at once whatever the
// file is.
bool may_wait_without_end(BreakCase r) {
    return r.target == BreakTarget::waitable && !releases_a_handle(r) &&
           r.request != BreakRequest::device_query;
}

class BreakGate : public ::testing::Test {
  protected:
    void SetUp() override { running(); }

    static void running() {
        gate::install(hook);
        gate::forget();
        hook_runs = 0;
    }
    static void ending() {
        running();
        gate::remove();
    }
    static void break_comes() { square_break_pending = 1; }
};

TEST_F(BreakGate, BytesForAFileAndTheReleaseOfAHandleAreMadeWhateverComes) {
    for (const BreakRequest request : REQUESTS)
        for (const BreakTarget target : TARGETS) {
            const BreakCase r = {request, target};
            if (!bytes_for_a_file(r) && !releases_a_handle(r)) continue;
            for (const bool run_ending : {false, true}) {
                run_ending ? ending() : running();
                break_comes();
                EXPECT_EQ(gate::before_start(r), Start::plain) << label(r);
                EXPECT_TRUE(gate::made_again(r)) << label(r); // interrupted: made again
                EXPECT_EQ(hook_runs, 0) << label(r);
                gate::made(r);
                EXPECT_EQ(hook_runs, run_ending ? 0 : 1) << "taken once made, " << label(r);
                EXPECT_FALSE(gate::break_has_come()) << label(r);
            }
        }
}

TEST_F(BreakGate, WhileTheRunGoesOnAnythingElseIsGivenUpBeforeItStartsOrAsItWaits) {
    for (const BreakRequest request : REQUESTS)
        for (const BreakTarget target : TARGETS) {
            const BreakCase r = {request, target};
            if (bytes_for_a_file(r) || releases_a_handle(r)) continue;
            running();
            EXPECT_EQ(gate::before_start(r), Start::break_aware) << label(r);
            break_comes();
            gate::before_start(r);
            EXPECT_EQ(hook_runs, 1) << "the break ends the run before the start, " << label(r);

            running();
            gate::before_start(r);
            break_comes();
            gate::made_again(r);
            EXPECT_EQ(hook_runs, 1) << "the break ends the run as it waits, " << label(r);

            running();
            gate::before_start(r);
            EXPECT_TRUE(gate::made_again(r)) << "another signal: made again, " << label(r);
            EXPECT_EQ(hook_runs, 0) << label(r);
        }
}

TEST_F(BreakGate, AnOpenThatWasMadeHoldsTheBreakUntilItsCallerHoldsTheHandle) {
    for (const BreakRequest request : REQUESTS) {
        const BreakCase r = {request, BreakTarget::waitable};
        if (!opens(r)) continue;
        for (const bool handle_held : {true, false}) {
            running();
            gate::before_start(r);
            break_comes();
            gate::made(r);
            // What the host asks of the file it opened belongs to the open.
            const BreakCase query = {BreakRequest::device_query, BreakTarget::regular_file};
            EXPECT_EQ(gate::before_start(query), Start::plain) << label(r);
            EXPECT_TRUE(gate::made_again(query)) << label(r);
            gate::made(query);
            EXPECT_EQ(hook_runs, 0) << label(r);
            gate::open_ended(handle_held);
            if (handle_held) {
                EXPECT_EQ(hook_runs, 0) << "taken at the next request, " << label(r);
                gate::before_start({BreakRequest::read, BreakTarget::regular_file});
            }
            EXPECT_EQ(hook_runs, 1) << label(r);
        }
    }
}

TEST_F(BreakGate, OnceTheRunIsEndingABreakOnlyGivesUpWhatWaitsAndIsRemembered) {
    for (const BreakRequest request : REQUESTS)
        for (const BreakTarget target : TARGETS) {
            const BreakCase r = {request, target};
            const bool waits = may_wait_without_end(r);
            ending();
            EXPECT_EQ(gate::before_start(r), waits ? Start::break_aware : Start::plain) << label(r);
            break_comes();
            const bool again = gate::made_again(r);
            EXPECT_EQ(again, !waits) << "a break as it waits, " << label(r);
            if (again) {
                gate::made(r);
                if (opens(r)) gate::open_ended(true);
            }
            // Every later request that may wait is made only if it need not wait.
            EXPECT_TRUE(gate::gives_up_waiting()) << label(r);
            EXPECT_EQ(gate::before_start(r), waits ? Start::if_ready : Start::plain) << label(r);
            EXPECT_EQ(hook_runs, 0) << "the hook is out, " << label(r);

            // A break that came between two requests is remembered as the next one starts.
            ending();
            break_comes();
            EXPECT_EQ(gate::before_start(r), waits ? Start::if_ready : Start::plain) << label(r);
        }
}

TEST_F(BreakGate, ABreakTakenOnceTheTerminationHasBegunIsALateBreak) {
    // The hook returns: the termination was already under way.
    const BreakCase report = {BreakRequest::report_write, BreakTarget::waitable};
    const BreakCase spill = {BreakRequest::write, BreakTarget::waitable};
    gate::before_start(spill);
    break_comes();
    EXPECT_FALSE(gate::made_again(spill));
    EXPECT_EQ(hook_runs, 1);
    gate::remove();
    EXPECT_EQ(gate::before_start(report), Start::if_ready);
}

TEST_F(BreakGate, WithNoBreakNothingIsTaken) {
    for (const BreakRequest request : REQUESTS)
        for (const BreakTarget target : TARGETS) {
            const BreakCase r = {request, target};
            gate::before_start(r);
            EXPECT_TRUE(gate::made_again(r)) << label(r);
            gate::made(r);
            if (opens(r)) gate::open_ended(true);
        }
    EXPECT_EQ(hook_runs, 0);
    EXPECT_FALSE(gate::gives_up_waiting());
}

} // namespace
