// The break table, row by row: what a keyboard break does to each request, at each moment,
// in each phase of the run. Every host asks this table, so these rows are the rule itself.
#include "runtime/break_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rt::BreakEffect;
using rt::BreakMoment;
using rt::BreakRequest;
using rt::BreakTarget;
using rt::RunPhase;

const char* name(BreakRequest r) {
    switch (r) {
    case BreakRequest::open_input:
        return "open input";
    case BreakRequest::create_output:
        return "create output";
    case BreakRequest::read:
        return "read";
    case BreakRequest::write:
        return "write";
    case BreakRequest::close:
        return "close";
    case BreakRequest::query:
        return "query";
    case BreakRequest::report_write:
        return "report write";
    }
    return "?";
}

const char* name(BreakEffect e) {
    switch (e) {
    case BreakEffect::ends_run:
        return "ends the run, not made";
    case BreakEffect::ends_run_after:
        return "made in full, then ends the run";
    case BreakEffect::held:
        return "held until the handle is held";
    case BreakEffect::fails:
        return "fails";
    case BreakEffect::none:
        return "made in full";
    }
    return "?";
}

// Each row: the request and its target, then the effect before it starts, while it waits and
// once it is made, while the run goes on; then before it starts and while it waits, once the
// run is ending, and before it starts once a late break has given a waiting request up.
struct Row {
    BreakRequest request;
    BreakTarget target;
    BreakEffect running[3];
    BreakEffect ending[2];
    BreakEffect after_giving_up;
};

constexpr auto END = BreakEffect::ends_run;
constexpr auto AFTER = BreakEffect::ends_run_after;
constexpr auto HELD = BreakEffect::held;
constexpr auto FAILS = BreakEffect::fails;
constexpr auto MADE = BreakEffect::none;
constexpr auto FILE_ = BreakTarget::regular_file;
constexpr auto WAITS = BreakTarget::may_wait;

const Row TABLE[] = {
    {BreakRequest::open_input, WAITS, {END, END, HELD}, {MADE, FAILS}, FAILS},
    {BreakRequest::create_output, WAITS, {END, END, HELD}, {MADE, FAILS}, FAILS},
    {BreakRequest::read, FILE_, {END, END, AFTER}, {MADE, MADE}, MADE},
    {BreakRequest::read, WAITS, {END, END, AFTER}, {MADE, FAILS}, FAILS},
    // Bytes that have left the buffer for a file are never lost.
    {BreakRequest::write, FILE_, {AFTER, AFTER, AFTER}, {MADE, MADE}, MADE},
    {BreakRequest::write, WAITS, {END, END, AFTER}, {MADE, FAILS}, FAILS},
    {BreakRequest::close, FILE_, {AFTER, AFTER, AFTER}, {MADE, MADE}, MADE},
    {BreakRequest::close, WAITS, {AFTER, AFTER, AFTER}, {MADE, MADE}, MADE},
    {BreakRequest::query, FILE_, {END, END, AFTER}, {MADE, MADE}, MADE},
    {BreakRequest::report_write, FILE_, {AFTER, AFTER, AFTER}, {MADE, MADE}, MADE},
    {BreakRequest::report_write, WAITS, {END, END, AFTER}, {MADE, FAILS}, FAILS},
};

TEST(BreakRules, EveryRowOfTheTable) {
    const BreakMoment moments[] = {BreakMoment::before_start, BreakMoment::while_waiting,
                                   BreakMoment::once_made};
    for (const Row& row : TABLE) {
        const std::string label = std::string(name(row.request)) +
                                  (row.target == FILE_ ? " of a file" : " that may wait");
        for (int m = 0; m < 3; ++m)
            EXPECT_STREQ(
                name(rt::break_effect(row.request, row.target, moments[m], RunPhase::running)),
                name(row.running[m]))
                << label << ", running, moment " << m;
        for (int m = 0; m < 2; ++m)
            EXPECT_STREQ(
                name(rt::break_effect(row.request, row.target, moments[m], RunPhase::ending)),
                name(row.ending[m]))
                << label << ", ending, moment " << m;
        EXPECT_STREQ(name(rt::break_effect(row.request, row.target, BreakMoment::before_start,
                                           RunPhase::given_up)),
                     name(row.after_giving_up))
            << label << ", after a waiting request gave up";
        EXPECT_EQ(
            rt::break_effect(row.request, row.target, BreakMoment::once_made, RunPhase::ending),
            MADE)
            << label << ": a break after a request made while ending changes nothing";
    }
}

} // namespace
