// Start-up, the step check and the termination sequence over a fake host.
#include "fake_host.h"
#include "runtime/run_control.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs small programs inside fake::run and checks what they leave behind: exit status, console,
// files, handles and hooks. A program calls rt::start_up before it uses a channel, and ends
// through rt::halt, rt::run_error or a keyboard break, which hands the status back to the test.
// Faults are injected from within the program, just before the step they are meant for. The
// runtime's state is global, so a test can still read rt::io_status and rt::exit_code once the run
// is over.
constexpr rt::ErrorLocation SITE = {0x0000, 0x00A7};

class RunControlTest : public ::testing::Test {
  protected:
    void SetUp() override { fake::reset(); }

    // Static, so that the programs' captureless lambdas can call it. It rebinds the standard
    // output channel, the one whose pending bytes the termination writes out.
    static void open_output(const char* name) {
        text::bind(rt::standard_output, name);
        text::open_for_writing(rt::standard_output);
    }

    static void put(const char* bytes) {
        // The count is 16 bits wide, so the text must stay below 65536 bytes; the closing zero is
        // not sent.
        uint16_t count = 0;
        while (bytes[count] != '\0')
            ++count;
        text::put_bytes(rt::standard_output, reinterpret_cast<const uint8_t*>(bytes), count);
    }
};

TEST_F(RunControlTest, ReportIsOneLineWithTheLowByteOfTheCodeInThreeDigits) {
    struct Row {
        uint16_t code;
        rt::ErrorLocation location;
        const char* report;
        int status;
    };
    // The report and the status both take the low byte: 300 is 256 + 44, hence "044" and 44, and
    // 256 gives "000" and a status of 0 although an error was reported.
    const Row rows[] = {
        {2, {0x0000, 0x00A7}, "Runtime error 002 at 0000:00A7.\r\n", 2},
        {106, {0x0000, 0x1F3C}, "Runtime error 106 at 0000:1F3C.\r\n", 106},
        {300, {0x0000, 0x0010}, "Runtime error 044 at 0000:0010.\r\n", 44},
        {256, {0xBEEF, 0xFFFF}, "Runtime error 000 at BEEF:FFFF.\r\n", 0},
    };
    for (const Row& row : rows) {
        fake::reset();
        const int status = fake::run([&] {
            rt::start_up();
            rt::run_error(row.code, row.location);
        });
        EXPECT_EQ(status, row.status) << "code " << row.code;
        EXPECT_EQ(fake::console(), row.report) << "code " << row.code;
        // The global keeps the full code, 300 and not 44; the cut to a byte happens on the way
        // out.
        EXPECT_EQ(rt::exit_code, row.code);
    }
}

TEST_F(RunControlTest, HaltNeverPrintsWhateverTheCode) {
    // 7 and 300 would be reported if they came through run_error: the way the run ends decides on
    // a report, not the code.
    for (uint16_t code : {0, 7, 255, 300}) {
        fake::reset();
        const int status = fake::run([&] {
            rt::start_up();
            rt::halt(code);
        });
        EXPECT_EQ(status, code & 0xFF);
        EXPECT_EQ(fake::console(), "");
    }
}

TEST_F(RunControlTest, NormalEndAfterBothChannelsWereClosedExitsZero) {
    const int status = fake::run([] {
        rt::start_up();
        text::close(rt::standard_input);
        text::close(rt::standard_output);
        // Both closes succeeded, so this check returns and the run reaches halt.
        rt::check_io(SITE);
        rt::halt(0);
    });
    EXPECT_EQ(status, 0);
    // The termination closes both channels a second time, which leaves 103 here; the exit status
    // stays 0 all the same.
    EXPECT_EQ(rt::io_status, 103) << "the termination sequence's own closes";
    EXPECT_EQ(fake::console(), "");
}

TEST_F(RunControlTest, CheckPassesOnZeroAndReportsTheStatusOtherwise) {
    const int status = fake::run([] {
        rt::start_up();
        rt::check_io(SITE);
        rt::io_status = 5;
        // The first check returned on 0. Its own location, 0042 instead of SITE, shows in the
        // report that this second check ended the run.
        rt::check_io({0, 0x0042});
    });
    EXPECT_EQ(status, 5);
    EXPECT_EQ(fake::console(), "Runtime error 005 at 0000:0042.\r\n");
}

TEST_F(RunControlTest, StartUpZeroesTheRunAndOpensTheStandardHandles) {
    fake::set_standard_input("ignored");
    const int status = fake::run([] {
        // Set to non-zero values first, so that a zero after start_up is its doing and not left
        // over.
        rt::io_status = 9;
        rt::exit_code = 9;
        rt::start_up();
        // Checked inside the program, because halt does not return and the hooks are gone after
        // it.
        EXPECT_EQ(rt::io_status, 0);
        EXPECT_TRUE(fake::hooks_installed());
        EXPECT_EQ(rt::standard_input.mode, text::ChannelMode::input);
        EXPECT_EQ(rt::standard_output.mode, text::ChannelMode::output);
        put("to the console");
        rt::halt(0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fake::standard_output(), "to the console");
    // The 14 bytes go out in one write, made by the termination. No open, read or close is logged
    // for the standard handles.
    EXPECT_EQ(fake::log(), (std::vector<std::string>{"query stdout", "write stdout 14"}));
    EXPECT_FALSE(fake::hooks_installed());
}

TEST_F(RunControlTest, TerminationWritesPendingOutputAndClosesTheFile) {
    const int status = fake::run([] {
        rt::start_up();
        open_output("out.txt");
        put("pending");
        rt::run_error(106, SITE);
    });
    EXPECT_EQ(status, 106);
    EXPECT_EQ(fake::file("out.txt"), "pending");
    EXPECT_TRUE(fake::handles_left_open().empty());
}

TEST_F(RunControlTest, FailingClosesDoNotChangeTheExitCode) {
    const int status = fake::run([] {
        rt::start_up();
        open_output("out.txt");
        put("x");
        // Injected after the open and the put, which only buffers, so both faults meet the
        // termination's own write and close. Neither 101 nor 6 replaces the 2 the run is ending
        // with.
        fake::inject({.op = fake::Op::write, .nth = 1, .what = fake::Happens::fails, .code = 101});
        fake::inject({.op = fake::Op::close, .nth = 1, .what = fake::Happens::fails, .code = 6});
        rt::run_error(2, SITE);
    });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(fake::console(), "Runtime error 002 at 0000:00A7.\r\n");
}

TEST_F(RunControlTest, HooksAreRestoredBeforeTheReport) {
    fake::run([] {
        rt::start_up();
        rt::run_error(2, SITE);
    });
    // The state after the run cannot show the order, so the fake is also asked whether the console
    // was written while the hooks were in.
    EXPECT_FALSE(fake::console_written_with_hooks());
    EXPECT_FALSE(fake::hooks_installed());
}

TEST_F(RunControlTest, KeyboardBreakHaltsWith255AndWritesPendingOutput) {
    fake::set_file("in.txt", "12");
    const int status = fake::run([] {
        rt::start_up();
        open_output("out.txt");
        put("so far");
        text::bind(rt::standard_input, "in.txt");
        // The count includes requests made before the injection: the open of out.txt was the
        // first, so the second is the one of in.txt below.
        fake::inject({.op = fake::Op::open, .nth = 2, .what = fake::Happens::break_before_start});
        text::open_for_reading(rt::standard_input);
        ADD_FAILURE() << "the break did not end the run";
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(fake::console(), "");
    EXPECT_EQ(fake::file("out.txt"), "so far");
    EXPECT_TRUE(fake::handles_left_open().empty());
}

TEST_F(RunControlTest, KeyboardBreakWhileEndingFailsOnlyAWaitingRequest) {
    // The termination's spill meets a break as it waits: on a device it gives up, on a file
    // it is made in full; either way the run ends as it was ending.
    for (const bool device : {true, false}) {
        fake::reset();
        // Set before the run, so that the program's open already finds a device.
        if (device) fake::set_character_device("out.txt");
        const int status = fake::run([] {
            rt::start_up();
            open_output("out.txt");
            put("pending");
            fake::inject(
                {.op = fake::Op::write, .nth = 1, .what = fake::Happens::break_while_waiting});
            // The spill in here is the run's first write, as "pending" was only buffered until
            // now.
            rt::run_error(106, SITE);
        });
        EXPECT_EQ(status, 106) << device;
        EXPECT_EQ(fake::console(), "Runtime error 106 at 0000:00A7.\r\n") << device;
        // The device loses its bytes, yet the status is 106 and not 255: a break during the
        // termination does not start another ending.
        EXPECT_EQ(fake::file("out.txt"), device ? "" : "pending") << device;
        EXPECT_TRUE(fake::handles_left_open().empty()) << "the close still ran";
    }
}

} // namespace
