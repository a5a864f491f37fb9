// The whole program over the fake host, with every request of a run failed in turn: request
// 1, then 2, then 3 ..., until a run completes with no fault hit; with each class of error,
// once and from then on; with a short write; and with a keyboard break in place of the
// request or at its end. Each run is checked against the tests' table of outcomes (exit status,
// report, "output.txt" afterwards), and for no handle left open, the hooks restored before the
// report, one report at most. These are the paths that every host's program shares.
#include "app/square_program.h"
#include "break_table.h"
#include "case_table.h"
#include "fake_host.h"
#include "outcome_table.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string PREVIOUS = "previous"; // what "output.txt" holds before each run

struct Outcome {
    int status;
    std::string report;
    std::optional<std::string> output;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "status " << o.status << ", report \"" << o.report << "\", output.txt "
               << (o.output ? "\"" + *o.output + "\"" : "missing");
}

std::string report(int code, const std::string& site) {
    char line[40];
    snprintf(line, sizeof line, "Runtime error %03d at 0000:%04X.\r\n", code & 0xFF,
             case_table::site_offset(site));
    return line;
}

// What one undisturbed run on `input` does: its requests, as the fake logs them.
struct Trace {
    std::string input;
    std::vector<std::string> requests;
    Outcome normal;
};

Outcome run_program(const std::string& input) {
    fake::set_file("input.txt", input);
    fake::set_file("output.txt", PREVIOUS);
    const int status = fake::run([] { app::square_program(); });
    return {status, fake::console(), fake::file("output.txt")};
}

bool starts(const std::string& request, const char* word) {
    return request.rfind(word, 0) == 0;
}

Trace undisturbed(const std::string& input) {
    fake::reset();
    Trace run{input, {}, run_program(input)};
    run.requests = fake::log();
    // The undisturbed run is what the table of cases says, before any fault is judged by it.
    const std::optional<std::string> digits = case_table::digits_of(input);
    const Outcome expected =
        digits ? Outcome{0, "", *digits} : Outcome{106, report(106, "read"), ""};
    EXPECT_EQ(run.normal, expected) << "undisturbed, input \"" << input << "\"";
    return run;
}

// The step of the table of outcomes that request n (counted from 1) of the log belongs to; a
// device query is none.
std::string step_of(const Trace& run, int n) {
    const std::string& r = run.requests[n - 1];
    if (r == "open input.txt") return "open_input";
    if (r == "open output.txt") return "open_output";
    if (starts(r, "read ")) {
        int nth = 0;
        for (int i = 1; i <= n; ++i)
            nth += starts(run.requests[i - 1], "read ") ? 1 : 0;
        return "read." + std::to_string(nth);
    }
    if (r == "close input.txt") return "close_input";
    if (starts(r, "write output.txt")) return "spill";
    if (r == "close output.txt") return "close_output";
    if (starts(r, "report ")) return "report";
    return "";
}

// What line n of the log is, as the fake counts requests.
fake::Op op_of(const Trace& run, int n) {
    const std::string& r = run.requests[n - 1];
    if (starts(r, "open ")) return fake::Op::open;
    if (starts(r, "read ")) return fake::Op::read;
    if (starts(r, "write ")) return fake::Op::write;
    if (starts(r, "query ")) return fake::Op::query;
    if (starts(r, "report ")) return fake::Op::report;
    return fake::Op::close;
}

// The outcome that a row of the table of outcomes gives request n, with `code` and
// `code_at_close` the program's codes for the error injected.
Outcome outcome_of(const Trace& run, int n, const outcome_table::Row& row, uint16_t code = 0,
                   uint16_t code_at_close = 0) {
    const int status = row.status == "code"            ? code
                       : row.status == "code_at_close" ? code_at_close
                                                       : std::stoi(row.status);
    Outcome expected{status, row.site.empty() ? "" : report(status, row.site),
                     row.output ? row.output : PREVIOUS};
    if (row.cut) {
        size_t written = 0;
        for (int i = 1; i < n; ++i)
            written += starts(run.requests[i - 1], "report ") ? 1 : 0;
        expected.report.resize(written);
    }
    return expected;
}

// Request n fails with host error `error`; `persistent`: so does every later one.
Outcome expected_failure(const Trace& run, int n, uint16_t error, bool persistent) {
    // A query's answer is not examined: the first later request that fails decides.
    while (step_of(run, n).empty()) {
        if (!persistent) return run.normal;
        ++n;
    }
    const auto& row =
        outcome_table::row(run.input, step_of(run, n), persistent ? "fails_onward" : "fails");
    return outcome_of(run, n, row, fake::code_of(error, op_of(run, n)),
                      fake::code_of(error, fake::Op::close));
}

Outcome expected_short_write(const Trace& run) {
    int n = 1;
    while (step_of(run, n) != "spill")
        ++n;
    return outcome_of(run, n, outcome_table::row(run.input, "spill", "short"));
}

// The request that line n of the log names, as the table of breaks names requests.
std::string break_request_of(const Trace& run, int n) {
    const std::string& r = run.requests[n - 1];
    if (r == "open input.txt") return "open_input";
    if (r == "open output.txt") return "create_output";
    if (starts(r, "read ")) return "read";
    if (starts(r, "write ")) return "write";
    return "close";
}

// When a break comes.
enum class Moment { before_start, while_waiting, once_made };

// A break at a moment of request n, on the fake's regular files: the request is made if the
// table of breaks says so, or if the break came once it was made.
Outcome expected_break(const Trace& run, int n, Moment moment) {
    std::string step = step_of(run, n);
    bool made = moment == Moment::once_made;
    if (step.empty()) {
        // A device query belongs to the open before it, which was made; standard output's,
        // before any open, to the first open, not yet made.
        made = false;
        for (int i = n - 1; i >= 1 && !made; --i) {
            step = step_of(run, i);
            made = starts(step, "open_");
        }
        if (!made) step = "open_input";
    } else if (step == "report") {
        made = made || !break_table::given_up_once_ending("report_write", "regular_file");
    } else {
        made = made || break_table::made_while_running(break_request_of(run, n), "regular_file");
    }
    return outcome_of(run, n, outcome_table::row(run.input, step, made ? "made" : "given_up"));
}

class ProgramFaults : public ::testing::Test {
  protected:
    std::map<std::string, int> tally;

    // Runs `inject` on request 1, 2, ... until a run ends with no fault hit.
    template <typename Inject, typename Expect>
    void every_request(const Trace& run, const std::string& kind, Inject inject, Expect expect) {
        for (int n = 1;; ++n) {
            fake::reset();
            inject(n);
            const Outcome got = run_program(run.input);
            if (!fake::fault_hit()) {
                EXPECT_EQ(got, run.normal) << kind << " beyond the run, input \"" << run.input;
                break;
            }
            const std::string label = kind + " at request " + std::to_string(n) + " (" +
                                      run.requests[n - 1] + "), input \"" + run.input + "\"";
            EXPECT_EQ(got, expect(n)) << label;
            EXPECT_TRUE(fake::handles_left_open().empty()) << label;
            EXPECT_FALSE(fake::console_written_with_hooks()) << label;
            EXPECT_FALSE(fake::hooks_installed()) << label;
            EXPECT_LE(got.report.size(), report(0, "read").size()) << label;
            ++tally[kind];
        }
    }

    void TearDown() override {
        int total = 0;
        for (const auto& [kind, count] : tally) {
            std::printf("  %-28s %d runs\n", kind.c_str(), count);
            total += count;
        }
        std::printf("  total %d runs\n", total);
    }
};

// The inputs that the shared table of cases runs every fault on (its "matrix" line): a plain
// number, a bad token, a signed number, a "$" hexadecimal one, a number after blanks that
// cross the first read, and none.
const std::vector<std::string> INPUTS = [] {
    std::vector<std::string> inputs;
    for (const std::string& name : case_table::matrix_names())
        inputs.push_back(case_table::input_of(name));
    return inputs;
}();

TEST_F(ProgramFaults, EveryRequestFailsWithEveryErrorOnceAndFromThenOn) {
    for (const std::string& input : INPUTS) {
        const Trace run = undisturbed(input);
        for (const uint16_t error : fake::host_errors()) {
            for (const bool persistent : {false, true}) {
                every_request(
                    run, std::string(persistent ? "persistent " : "once ") + std::to_string(error),
                    [&](int n) {
                        fake::inject({.nth = n,
                                      .what = fake::Happens::fails,
                                      .code = error,
                                      .persistent = persistent});
                    },
                    [&](int n) { return expected_failure(run, n, error, persistent); });
            }
        }
    }
}

TEST_F(ProgramFaults, TheWriteOfTheDigitsIsShort) {
    // A plain number, and one after blanks that cross the first read.
    for (const std::string& input : {INPUTS[0], INPUTS[4]}) {
        const Trace run = undisturbed(input);
        fake::reset();
        fake::inject({.op = fake::Op::write,
                      .nth = 1,
                      .what = fake::Happens::short_write,
                      .code = fake::ONE_FEWER});
        EXPECT_EQ(run_program(input), expected_short_write(run)) << input;
        EXPECT_TRUE(fake::handles_left_open().empty());
        ++tally["short write"];
    }
}

TEST_F(ProgramFaults, ABreakAtAnOpenThatFailsEndsTheRunAtOnce) {
    // No handle to hold the break for: the run ends with 255, not with the open's report.
    for (const bool input_missing : {true, false}) {
        fake::reset();
        if (input_missing) {
            fake::set_file("output.txt", PREVIOUS);
        } else {
            fake::set_file("input.txt", "12");
            fake::make_directory("output.txt");
        }
        fake::inject({.op = fake::Op::open,
                      .nth = input_missing ? 1 : 2,
                      .what = fake::Happens::break_once_made});
        const int status = fake::run([] { app::square_program(); });
        EXPECT_EQ(status, 255) << (input_missing ? "input.txt missing" : "output.txt a directory");
        EXPECT_EQ(fake::console(), "");
        EXPECT_TRUE(fake::handles_left_open().empty());
    }
}

TEST_F(ProgramFaults, AKeyboardBreakAtEveryMomentOfEveryRequest) {
    struct When {
        const char* kind;
        fake::Happens happens;
        Moment moment;
    };
    const When moments[] = {
        {"break before the start", fake::Happens::break_before_start, Moment::before_start},
        {"break while waiting", fake::Happens::break_while_waiting, Moment::while_waiting},
        {"break once made", fake::Happens::break_once_made, Moment::once_made},
    };
    for (const std::string& input : INPUTS) {
        const Trace run = undisturbed(input);
        for (const When& m : moments)
            every_request(
                run, m.kind, [&](int n) { fake::inject({.nth = n, .what = m.happens}); },
                [&](int n) { return expected_break(run, n, m.moment); });
    }
}

} // namespace
