// The break table (runtime/break_rules.def) against the promises the program makes about a
// keyboard break, each checked over every row, moment and phase.
#include "runtime/break_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rt::BreakEffect;
using rt::BreakMoment;
using rt::BreakRequest;
using rt::BreakTarget;
using rt::RunPhase;

// The loops below cover a moment only if it stands in this list, so one added to BreakMoment has
// to be added here too.
const BreakMoment MOMENTS[] = {BreakMoment::before_start, BreakMoment::while_waiting,
                               BreakMoment::once_made};

// Names the table entry behind a failure, the row by its index and the moment and phase by their
// enumerators' numbers, so that a message from inside nested loops points to one case.
std::string label(const rt::BreakRow& row, BreakMoment moment, RunPhase phase) {
    return "row " + std::to_string(rt::break_row(row.request, row.target)) + ", moment " +
           std::to_string(static_cast<int>(moment)) + ", phase " +
           std::to_string(static_cast<int>(phase));
}

// ends_run_after and held count too, since they put the end off without cancelling it. For none,
// fails and if_ready the answer is false, which the test of the later phases relies on.
bool ends_the_run(BreakEffect effect) {
    // The effects a break may have while the run goes on.
    return effect == BreakEffect::ends_run || effect == BreakEffect::ends_run_after ||
           effect == BreakEffect::held;
}

TEST(BreakRules, WhileTheRunGoesOnEveryBreakEndsIt) {
    for (const rt::BreakRow& row : rt::BREAK_TABLE)
        for (const BreakMoment moment : MOMENTS)
            EXPECT_TRUE(
                ends_the_run(rt::break_effect(row.request, row.target, moment, RunPhase::running)))
                << label(row, moment, RunPhase::running);
}

TEST(BreakRules, OnceTheRunIsEndingABreakOnlyGivesUpWhatWaitsAndIsRemembered) {
    for (const rt::BreakRow& row : rt::BREAK_TABLE)
        for (const BreakMoment moment : MOMENTS)
            for (const RunPhase phase : {RunPhase::ending, RunPhase::given_up}) {
                const BreakEffect effect = rt::break_effect(row.request, row.target, moment, phase);
                EXPECT_FALSE(ends_the_run(effect)) << label(row, moment, phase);
                // A close is left out even on a target that may wait: a release is made whatever
                // comes, so a late break must not change it.
                const bool may_wait =
                    row.target == BreakTarget::may_wait && row.request != BreakRequest::close;
                // The two conditions name different moments, so at most one replaces none. A read
                // that may wait gives fails while waiting in both phases; before its start it
                // gives if_ready in given_up but none in ending.
                BreakEffect expected = BreakEffect::none;
                if (may_wait && moment == BreakMoment::while_waiting)
                    expected = BreakEffect::fails; // the break that comes as it waits
                if (may_wait && moment == BreakMoment::before_start && phase == RunPhase::given_up)
                    expected = BreakEffect::if_ready; // one that came before: it need not wait
                EXPECT_EQ(effect, expected) << label(row, moment, phase);
            }
}

TEST(BreakRules, BytesForAFileAndAReleaseAreAlwaysMadeInFull) {
    for (const rt::BreakRow& row : rt::BREAK_TABLE) {
        const bool bytes_for_a_file =
            (row.request == BreakRequest::write || row.request == BreakRequest::report_write) &&
            row.target == BreakTarget::regular_file;
        if (!bytes_for_a_file && row.request != BreakRequest::close) continue;
        for (const BreakMoment moment : MOMENTS)
            for (const RunPhase phase : {RunPhase::running, RunPhase::ending, RunPhase::given_up})
                EXPECT_FALSE(rt::gives_up(rt::break_effect(row.request, row.target, moment, phase)))
                    << label(row, moment, phase);
    }
}

TEST(BreakRules, AnythingElseIsGivenUpBeforeItStartsOrAsItWaits) {
    // So that "output.txt" is never created or truncated by a run already broken off, and no
    // request begins to wait after the first break.
    for (const rt::BreakRow& row : rt::BREAK_TABLE) {
        // For example, a write to a regular file expects ends_run_after, while the same write to a
        // target that may wait, or an open_input on any target, expects ends_run.
        const bool made_in_full =
            row.request == BreakRequest::close ||
            ((row.request == BreakRequest::write || row.request == BreakRequest::report_write) &&
             row.target == BreakTarget::regular_file);
        // once_made is left out because a request already made can no longer be given up; the next
        // test covers it.
        for (const BreakMoment moment : {BreakMoment::before_start, BreakMoment::while_waiting})
            EXPECT_EQ(rt::break_effect(row.request, row.target, moment, RunPhase::running),
                      made_in_full ? BreakEffect::ends_run_after : BreakEffect::ends_run)
                << label(row, moment, RunPhase::running);
    }
}

TEST(BreakRules, OnlyAnOpenThatWasMadeHoldsTheBreakUntilItsHandleIsHeld) {
    for (const rt::BreakRow& row : rt::BREAK_TABLE) {
        // The request alone decides, not the target. An open just made has a handle that is still
        // to be stored, so the break is held rather than ending the run there.
        const bool opens =
            row.request == BreakRequest::open_input || row.request == BreakRequest::create_output;
        EXPECT_EQ(
            rt::break_effect(row.request, row.target, BreakMoment::once_made, RunPhase::running),
            opens ? BreakEffect::held : BreakEffect::ends_run_after)
            << label(row, BreakMoment::once_made, RunPhase::running);
    }
}

} // namespace
