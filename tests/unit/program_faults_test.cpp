// The whole program over the fake host, with every request of a run failed in turn: request
// 1, then 2, then 3 ..., until a run completes with no fault hit; with each class of error,
// once and from then on; with a short write; and with a keyboard break in place of the
// request or at its end. Each run is checked against the failure table of the README: exit
// status, report, "output.txt" afterwards, no handle left open, the hooks restored before the
// report, one report at most. These are the paths that every host's program shares.
#include "app/square_program.h"
#include "break_table.h"
#include "case_table.h"
#include "fake_host.h"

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

std::string report(int code, rt::ErrorLocation site) {
    char line[40];
    snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", code & 0xFF, site.segment,
             site.offset);
    return line;
}

// What one undisturbed run on `input` does: its requests, as the fake logs them, and where
// they stand in the run.
struct Trace {
    std::string input;
    std::vector<std::string> requests;
    int open_output = 0; // the numbers of some requests, counted from 1
    int first_read = 0;
    int last_read = 0;
    int write = 0;     // the spill of the digits, or 0
    int last_step = 0; // the last request of the failing or final step; later ones end
    Outcome normal;
    std::string digits;
};

Outcome run_program(const std::string& input) {
    fake::set_file("input.txt", input);
    fake::set_file("output.txt", PREVIOUS);
    const int status = fake::run([] { app::square_program(); });
    return {status, fake::console(), fake::file("output.txt")};
}

Trace undisturbed(const std::string& input) {
    fake::reset();
    Trace run{input, {}, 0, 0, 0, 0, 0, run_program(input), ""};
    run.requests = fake::log();
    for (int n = 1; n <= static_cast<int>(run.requests.size()); ++n) {
        const std::string& r = run.requests[n - 1];
        if (r == "open output.txt") run.open_output = n;
        if (r.rfind("read ", 0) == 0) {
            if (run.first_read == 0) run.first_read = n;
            run.last_read = n;
        }
        if (r.rfind("write ", 0) == 0) run.write = n;
    }
    // The undisturbed run is what the table of cases says, before any fault is judged by it.
    const std::optional<std::string> digits = case_table::digits_of(input);
    const Outcome expected =
        digits ? Outcome{0, "", *digits} : Outcome{106, report(106, app::READ_NUMBER), ""};
    EXPECT_EQ(run.normal, expected) << "undisturbed, input \"" << input << "\"";
    // A valid number ends with the close of output.txt, an invalid one with the last read.
    run.last_step = run.normal.status == 0 ? static_cast<int>(run.requests.size()) : run.last_read;
    run.digits = run.normal.status == 0 ? *run.normal.output : "";
    return run;
}

// The step that request n belongs to, for the report.
rt::ErrorLocation site_of(const Trace& run, int n) {
    const std::string& r = run.requests[n - 1];
    if (r == "open input.txt") return app::OPEN_INPUT;
    if (r == "open output.txt") return app::OPEN_OUTPUT;
    if (r.rfind("read ", 0) == 0) return app::READ_NUMBER;
    if (n < run.write || run.write == 0) return app::CLOSE_INPUT; // the close of input.txt
    return app::CLOSE_OUTPUT;
}

// A character of the report that is not written ends it: the report is what came before.
Outcome report_cut_at(const Trace& run, int n) {
    Outcome cut = run.normal;
    size_t written = 0;
    for (int i = 1; i < n; ++i)
        if (run.requests[i - 1].rfind("report ", 0) == 0) ++written;
    cut.report.resize(written);
    return cut;
}

// What line n of the log is, as the fake counts requests.
fake::Op op_of(const Trace& run, int n) {
    const std::string& r = run.requests[n - 1];
    if (r.rfind("open ", 0) == 0) return fake::Op::open;
    if (r.rfind("read ", 0) == 0) return fake::Op::read;
    if (r.rfind("write ", 0) == 0) return fake::Op::write;
    if (r.rfind("query ", 0) == 0) return fake::Op::query;
    if (r.rfind("report ", 0) == 0) return fake::Op::report;
    return fake::Op::close;
}

Outcome failure_of_request(const Trace& run, int n, uint16_t error, bool persistent);

// Request n fails with host error `error`; `persistent`: so does every later one, each
// character of the report among them, so that no report is written at all.
Outcome expected_failure(const Trace& run, int n, uint16_t error, bool persistent) {
    if (run.requests[n - 1].rfind("report ", 0) == 0) return report_cut_at(run, n);
    Outcome failed = failure_of_request(run, n, error, persistent);
    if (persistent) failed.report.clear();
    return failed;
}

Outcome failure_of_request(const Trace& run, int n, uint16_t error, bool persistent) {
    // A query's answer is not examined: the first later request that counts decides.
    while (n <= run.last_step && run.requests[n - 1].rfind("query", 0) == 0) {
        if (!persistent) return run.normal;
        ++n;
    }
    if (n > run.last_step) {
        // Made while ending, where results are not looked at; from then on every write fails.
        return run.normal;
    }
    const rt::ErrorLocation site = site_of(run, n);
    const std::string& r = run.requests[n - 1];
    const uint16_t code = fake::code_of(error, op_of(run, n));
    if (site.offset == app::OPEN_INPUT.offset || site.offset == app::OPEN_OUTPUT.offset)
        return {code, report(code, site), PREVIOUS};
    if (site.offset == app::READ_NUMBER.offset) {
        // What earlier reads brought is still converted; a bad token then says 106.
        const auto earlier_reads = static_cast<size_t>(n - run.first_read);
        const std::string before = run.input.substr(0, 128 * earlier_reads);
        const int status = case_table::digits_of(before) ? code : 106;
        return {status, report(status, site), ""};
    }
    // A close of input.txt or of output.txt, or the spill between them. The termination
    // writes the digits if the spill has not been made, unless every request fails by then.
    const bool spill = r.rfind("write", 0) == 0;
    const bool digits_written = spill ? false : (n > run.write || !persistent);
    // The close after a spill runs whatever the spill did: failing too, its code is the later.
    const uint16_t last = spill && persistent ? fake::code_of(error, fake::Op::close) : code;
    return {last, report(last, site), digits_written ? run.digits : ""};
}

Outcome expected_short_write(const Trace& run) {
    return {101, report(101, app::CLOSE_OUTPUT), run.digits.substr(0, run.digits.size() - 1)};
}

// The request that line n of the log names, as the table of breaks names requests.
std::string break_request_of(const Trace& run, int n) {
    const std::string& r = run.requests[n - 1];
    if (r == "open input.txt") return "open_input";
    if (r == "open output.txt") return "create_output";
    if (r.rfind("read ", 0) == 0) return "read";
    if (r.rfind("write ", 0) == 0) return "write";
    if (r.rfind("query ", 0) == 0) return "device_query";
    if (r.rfind("report ", 0) == 0) return "report_write";
    return "close";
}

// When a break comes.
enum class Moment { before_start, while_waiting, once_made };

// A break at a moment of request n, on the fake's regular files, does what the break rules
// say: the run ends with 255, and the request was made if it is one that is made in full, or
// if the break came once it was made.
Outcome expected_break(const Trace& run, int n, Moment moment) {
    if (n > run.last_step) return run.normal; // taken while ending: changes nothing
    const bool made = moment == Moment::once_made ||
                      break_table::made_while_running(break_request_of(run, n), "regular_file");
    std::optional<std::string> output = "";
    if (n < run.open_output || (n == run.open_output && !made))
        output = PREVIOUS;
    else if (n > run.last_read && !(n == run.write && !made))
        output = run.digits; // pending, written by the termination, or by the spill itself
    return {255, "", output};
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
            EXPECT_LE(got.report.size(), report(0, {0, 0}).size()) << label;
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
const std::vector<std::string> INPUTS = case_table::matrix_inputs();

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
        ASSERT_NE(run.write, 0);
        fake::reset();
        fake::inject(
            {.nth = run.write, .what = fake::Happens::short_write, .code = fake::ONE_FEWER});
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
