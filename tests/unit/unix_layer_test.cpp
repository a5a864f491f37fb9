// What only the Unix layer does, over the fake backend: the files the program opens never
// take the process's descriptors 0-2, a directory is no input.txt, and a break that comes as
// the program installs its handler, with SIGINT ignored by its caller, is forgotten.
#include "app/square_program.h"
#include "fake_backend.h"
#include "fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <errno.h>
#include <optional>

#include <string>
#include <vector>

namespace {

struct Outcome {
    int status;
    std::string report;
    std::optional<std::string> output;
};

Outcome run_program() {
    const int status = fake::run([] { app::square_program(); });
    return {status, fake::console(), fake::file("output.txt")};
}

TEST(UnixLayer, FilesNeverTakeTheProcessDescriptors) {
    // Each set of standard descriptors the process may start without.
    const std::vector<std::vector<int>> closed = {{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& fds : closed) {
        std::string label = "closed:";
        fake::reset();
        for (const int fd : fds) {
            fake::backend::start_closed(fd);
            label += " " + std::to_string(fd);
        }
        fake::set_file("input.txt", "12");
        const Outcome got = run_program();
        EXPECT_EQ(got.status, 0) << label;
        EXPECT_EQ(got.output, "144") << label;
        // input.txt is read on a copy above them; what landed below stays there, in place of a
        // standard descriptor, and output.txt never does.
        for (const long fd : fake::backend::read_descriptors())
            EXPECT_GT(fd, 2) << label;
        const std::vector<std::string> left = fake::backend::descriptors();
        for (size_t fd = 0; fd < left.size() && fd < 3; ++fd)
            EXPECT_NE(left[fd], "output.txt") << label << ", descriptor " << fd;
    }
}

TEST(UnixLayer, AReportNeverLandsInAFile) {
    // Standard output closed: input.txt would land on descriptor 1. It is kept there, open for
    // reading only, and the report's writes fail there rather than reach a file.
    fake::reset();
    fake::backend::start_closed(1);
    fake::set_file("input.txt", "abc");
    const Outcome got = run_program();
    EXPECT_EQ(got.status, 106);
    EXPECT_EQ(got.report, "");
    EXPECT_EQ(fake::file("input.txt"), "abc");
    EXPECT_EQ(got.output, "");
}

TEST(UnixLayer, ADirectoryIsNoInputFile) {
    fake::reset();
    fake::make_directory("input.txt");
    const Outcome got = run_program();
    EXPECT_EQ(got.status, 5);
    EXPECT_EQ(got.report, "Runtime error 005 at 0000:0025.\r\n");
    EXPECT_EQ(got.output, std::nullopt);
    EXPECT_TRUE(fake::handles_left_open().empty()) << "the directory is closed again";
}

TEST(UnixLayer, ABreakIgnoredByTheCallerIsForgotten) {
    // The break comes as the handler goes in, and the handler finds SIGINT ignored.
    fake::reset();
    fake::backend::start_ignoring_breaks();
    fake::set_file("input.txt", "12");
    const Outcome got = run_program();
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.output, "144");
}

TEST(UnixLayer, ACopyAboveTheProcessDescriptorsThatFailsLeavesNothingOpen) {
    // input.txt lands on descriptor 0, and its copy above fails: the open fails, and what it
    // held in place is closed again.
    fake::reset();
    fake::backend::start_closed(0);
    fake::set_file("input.txt", "12");
    fake::inject({.op = fake::Op::open, .nth = 2, .what = fake::Happens::fails, .code = EMFILE});
    const Outcome got = run_program();
    EXPECT_EQ(got.status, 4);
    EXPECT_EQ(got.report, "Runtime error 004 at 0000:0025.\r\n");
    EXPECT_TRUE(fake::handles_left_open().empty());
    const std::vector<std::string>& log = fake::log();
    EXPECT_NE(std::find(log.begin(), log.end(), "duplicate input.txt"), log.end());
}

TEST(UnixLayer, TheHandleTableKnowsOnlyWhatItGaveOut) {
    fake::reset();
    for (int i = 0; i < 6; ++i)
        fake::set_file("f" + std::to_string(i), "x");
    // Four files at once, then the table is full: no request is made for the fifth.
    std::vector<os::Handle> handles;
    for (int i = 0; i < 4; ++i) {
        os::Handle handle = 0;
        ASSERT_EQ(
            os::open_file(("f" + std::to_string(i)).c_str(), os::OpenMode::read_existing, handle),
            0);
        handles.push_back(handle);
    }
    const size_t requests = fake::log().size();
    os::Handle none = 0;
    EXPECT_EQ(os::open_file("f4", os::OpenMode::read_existing, none), 4);
    EXPECT_EQ(fake::log().size(), requests);
    for (const os::Handle handle : handles)
        EXPECT_EQ(os::close_file(handle), 0);
    EXPECT_TRUE(fake::handles_left_open().empty());
    // A handle it never gave out, or gave back, is no file: 6, invalid handle.
    uint8_t byte;
    uint16_t got = 0;
    EXPECT_EQ(os::read_file(handles[0], &byte, 1, got), 6);
    EXPECT_EQ(os::close_file(99), 6);
    EXPECT_FALSE(os::is_character_device(99));
}

} // namespace
