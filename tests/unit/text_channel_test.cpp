// Channel rules, observed through the requests they make of a fake host.
#include "channel_reader.h"
#include "fake_host.h"
#include "runtime/io_status.h"
#include "text/integer_text.h"
#include "text/text_channel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using text::ChannelMode;
using text::TextChannel;

namespace {

// Gives each test a channel in its initial state and a fake host with an empty log. Tests drive
// the channel through the text:: functions, then compare three things: the host's request log, the
// fake files' contents and rt::io_status. That status word is global and sticky: a set value makes
// transfers do nothing, while opens and closes still run. The order of bind, open, transfer and
// close therefore matters, and so does the moment at which a test sets the status or injects a
// failure.
class ChannelTest : public ::testing::Test {
  protected:
    // Table-driven tests also call this at the top of each row, so that no log entry, injected
    // failure, pending byte or status carries over from the row before.
    void SetUp() override {
        fake::reset();
        rt::io_status = 0;
        // A value-initialised channel has mode unbound, so a test must bind it before an open can
        // succeed.
        channel = TextChannel{};
    }

    // The length is narrowed to 16 bits, so a string must stay below 65536 bytes or its tail would
    // be silently left out. The longest one used here is 300.
    void put(const std::string& bytes) {
        text::put_bytes(channel, reinterpret_cast<const uint8_t*>(bytes.data()),
                        static_cast<uint16_t>(bytes.size()));
    }

    // Reads everything the channel offers, in the hand-overs scan_input makes.
    std::string drain() { return ::drain(channel); }

    // Matches by prefix and keeps log order. A log line is the operation, the name and, for reads
    // and writes, the byte count, so "write" picks out "write out.txt 128".
    std::vector<std::string> requests_of(const std::string& kind) {
        std::vector<std::string> lines;
        for (const std::string& line : fake::log())
            if (line.rfind(kind, 0) == 0) lines.push_back(line);
        return lines;
    }

    TextChannel channel;
};

TEST_F(ChannelTest, BindCutsTheNameAtSeventyNineCharactersOrAtANul) {
    text::bind(channel, std::string(100, 'n').c_str());
    EXPECT_EQ(std::string(channel.name), std::string(79, 'n'));
    EXPECT_EQ(channel.mode, ChannelMode::closed);

    // The literal holds a NUL after "abcd", which ends the name there. Binding again also replaces
    // the 79-character name completely, with nothing of it left behind the shorter one.
    text::bind(channel, "abcd\0efgh");
    EXPECT_EQ(std::string(channel.name), "abcd");
    EXPECT_EQ(rt::io_status, 0);
}

TEST_F(ChannelTest, OpeningAnUnboundChannelFailsWith102AndChangesNothing) {
    text::open_for_reading(channel);
    EXPECT_EQ(rt::io_status, 102);
    EXPECT_EQ(channel.mode, ChannelMode::unbound);
    // The empty log shows that the mode is checked before the host is asked for anything.
    EXPECT_TRUE(fake::log().empty());
}

TEST_F(ChannelTest, FailedOpenLeavesTheChannelClosedAndALaterCloseGives103) {
    text::bind(channel, "missing.txt");
    text::open_for_reading(channel);
    EXPECT_EQ(rt::io_status, 2);
    EXPECT_EQ(channel.mode, ChannelMode::closed);

    // The status is still 2 from the failed open. Close runs all the same, finds the channel not
    // open and overwrites the 2 with 103.
    text::close(channel);
    EXPECT_EQ(rt::io_status, 103);
    EXPECT_TRUE(requests_of("close").empty());
}

TEST_F(ChannelTest, ClosingTwiceGives103AndMakesNoSecondRequest) {
    fake::set_file("in.txt", "x");
    text::bind(channel, "in.txt");
    text::open_for_reading(channel);
    text::close(channel);
    EXPECT_EQ(rt::io_status, 0);
    text::close(channel);
    EXPECT_EQ(rt::io_status, 103);
    EXPECT_EQ(requests_of("close").size(), 1u);
    EXPECT_TRUE(fake::handles_left_open().empty());
}

// Bytes collect in a 128-byte buffer that is written when it becomes full; close writes what
// remains. With 300 bytes, two writes of 128 go out during put and the last 44 at close. With
// exactly 128, the buffer is already empty at close, so no zero-length write follows.
TEST_F(ChannelTest, DiskOutputReachesTheHostOnlyInFullBuffersAndAtClose) {
    struct Row {
        size_t bytes;
        std::vector<std::string> writes_before_close;
        std::vector<std::string> writes_in_all;
    };
    const Row rows[] = {
        {0, {}, {}},
        {5, {}, {"write out.txt 5"}},
        {127, {}, {"write out.txt 127"}},
        {128, {"write out.txt 128"}, {"write out.txt 128"}},
        {300,
         {"write out.txt 128", "write out.txt 128"},
         {"write out.txt 128", "write out.txt 128", "write out.txt 44"}},
    };
    for (const Row& row : rows) {
        SetUp();
        text::bind(channel, "out.txt");
        text::open_for_writing(channel);
        const std::string bytes(row.bytes, 'd');
        put(bytes);
        // On a disk file the end of a statement must not flush: the 5-byte and 127-byte rows still
        // show no write after it.
        text::end_statement(channel);
        EXPECT_EQ(requests_of("write"), row.writes_before_close) << row.bytes << " bytes";
        // Integer division rounds down to whole buffers: 300 / 128 * 128 is 256, the bytes on the
        // host before close.
        EXPECT_EQ(fake::file("out.txt")->size(), row.bytes / 128 * 128) << row.bytes << " bytes";
        text::close(channel);
        EXPECT_EQ(requests_of("write"), row.writes_in_all) << row.bytes << " bytes";
        EXPECT_EQ(fake::file("out.txt"), bytes) << row.bytes << " bytes";
        EXPECT_EQ(rt::io_status, 0) << row.bytes << " bytes";
    }
}

TEST_F(ChannelTest, CharacterDeviceOutputIsPassedOnAtEveryStatement) {
    fake::set_character_device("tty");
    text::bind(channel, "tty");
    text::open_for_writing(channel);
    put("ab");
    text::end_statement(channel);
    put("c");
    text::end_statement(channel);
    // The second write is of 1 byte, not 3, so the first flush also emptied the buffer.
    EXPECT_EQ(requests_of("write"), (std::vector<std::string>{"write tty 2", "write tty 1"}));
    EXPECT_EQ(fake::file("tty"), "abc");
}

TEST_F(ChannelTest, ShortWriteIsDiskFullOnAFileAndGivesADeviceTheRest) {
    // The first write of a full buffer takes `accepted` bytes; a device is given the rest, as
    // a blocking write would, unless it takes none.
    struct Row {
        bool device;
        uint16_t accepted;
        uint16_t status;
        size_t written;
    };
    // On a file, 3 of 128 bytes taken is an error and the other 125 are dropped. A device that
    // takes 3 is asked again and gets all 128. A device that takes 0 gives 101, since asking again
    // might never end.
    for (const Row& row : {Row{false, 3, 101, 3}, Row{true, 3, 0, 128}, Row{true, 0, 101, 0}}) {
        SetUp();
        if (row.device) fake::set_character_device("stdout");
        text::bind(channel, "");
        text::open_for_writing(channel);
        fake::inject({.op = fake::Op::write,
                      .nth = 1,
                      .what = fake::Happens::short_write,
                      .code = row.accepted});
        put(std::string(200, 'x'));
        const std::string label =
            (row.device ? "device, " : "file, ") + std::to_string(row.accepted) + " bytes taken";
        EXPECT_EQ(rt::io_status, row.status) << label;
        // 200 bytes are 128 that fill the buffer and 72 that follow. The 72 are placed even when
        // the write between them fails, because the status is not looked at again in the middle of
        // a put.
        EXPECT_EQ(channel.buffer_pos, 72)
            << label << ": the dropped bytes are gone, the rest placed";
        EXPECT_EQ(fake::standard_output(), std::string(row.written, 'x')) << label;
    }
}

TEST_F(ChannelTest, EmptyNameUsesTheStandardHandlesAndNeverClosesThem) {
    fake::set_standard_input("from stdin");
    TextChannel out{};
    text::bind(channel, "");
    text::open_for_reading(channel);
    text::bind(out, "");
    text::open_for_writing(out);
    EXPECT_EQ(drain(), "from stdin");
    text::put_bytes(out, reinterpret_cast<const uint8_t*>("to stdout"), 9);
    text::close(channel);
    text::close(out);
    EXPECT_EQ(fake::standard_output(), "to stdout");
    // Both channels worked and were closed without the host being asked to open or close anything:
    // the standard handles belong to the process, not to the channel.
    EXPECT_TRUE(requests_of("open").empty());
    EXPECT_TRUE(requests_of("close").empty());
    EXPECT_EQ(requests_of("read").front(), "read stdin 128");
}

// Takes two bytes of what an input channel offers.
std::string take_two(TextChannel& channel) {
    std::string taken;
    // The consumer ignores the count it is offered, so callers must make sure at least two bytes
    // are there. If the input is empty, it is not called and the result stays empty.
    text::scan_input(
        channel,
        [](void* state, const uint8_t* bytes, uint16_t) {
            // Two bytes by hand: g++ 12 warns, wrongly, of an overflow in assign(bytes, 2)
            // once the scan is inlined at link time.
            auto& into = *static_cast<std::string*>(state);
            into = {static_cast<char>(bytes[0]), static_cast<char>(bytes[1])};
            // The first field is how many bytes were taken, the second whether to stop. The bytes
            // after the two stay in the buffer for the next reader.
            return text::ScanAnswer{2, true};
        },
        &taken);
    return taken;
}

TEST_F(ChannelTest, ReopeningStartsAfreshWhateverTheChannelWasDoing) {
    // An input channel reopened after a partial read reads the file from its start.
    fake::set_file("in.txt", "abcdef");
    text::bind(channel, "in.txt");
    text::open_for_reading(channel);
    ASSERT_EQ(take_two(channel), "ab");
    // At this point "cdef" is still unread in the buffer. The reopen must discard it as well as
    // start the file again, or the drain would give stale bytes first.
    text::open_for_reading(channel);
    EXPECT_EQ(drain(), "abcdef");

    // A device's output channel reopened for reading passes nothing on at a statement's end.
    fake::set_character_device("tty");
    text::bind(channel, "tty");
    text::open_for_writing(channel);
    fake::set_file("tty", "typed");
    text::open_for_reading(channel);
    ASSERT_EQ(take_two(channel), "ty");
    // Opening the device for output made statement ends flush. The reopen for input must undo
    // that, or this call could send buffered input back to the device.
    text::end_statement(channel);
    EXPECT_TRUE(requests_of("write").empty());
    EXPECT_EQ(drain(), "ped");
    EXPECT_EQ(rt::io_status, 0);
}

TEST_F(ChannelTest, FillingTheBufferWritesNothingPastIt) {
    // The bytes between the buffer and the next field are padding, which no sanitizer sees.
    constexpr size_t END = offsetof(TextChannel, buffer) + text::BUFFER_CAPACITY;
    constexpr size_t NEXT = offsetof(TextChannel, open_op);
    text::bind(channel, "out.txt");
    text::open_for_writing(channel);
    auto* bytes = reinterpret_cast<unsigned char*>(&channel);
    // The pattern is laid down after the open and differs from the 'd' bytes put later, so a
    // single byte stored past the buffer changes it.
    std::memset(bytes + END, 0xA5, NEXT - END);
    // The counts approach the edge from each side: 127 stops one short of full, 1 fills the buffer
    // exactly, and 300 crosses the edge again twice and leaves 44 pending.
    for (const size_t count : {size_t{127}, size_t{1}, size_t{300}}) {
        put(std::string(count, 'd'));
        for (size_t i = END; i < NEXT; ++i)
            ASSERT_EQ(bytes[i], 0xA5) << "byte " << i - END << " past the buffer, after " << count;
    }
}

TEST_F(ChannelTest, OpenOnAnOpenChannelClosesItFirstWritingPendingOutput) {
    text::bind(channel, "out.txt");
    text::open_for_writing(channel);
    put("pending");
    text::open_for_writing(channel);
    // The whole log is compared because the order is the rule: the 7 pending bytes are written
    // before the old handle is closed, and both happen before the new open.
    EXPECT_EQ(fake::log(),
              (std::vector<std::string>{"open out.txt", "query out.txt", "write out.txt 7",
                                        "close out.txt", "open out.txt", "query out.txt"}));
    EXPECT_EQ(channel.mode, ChannelMode::output);
    EXPECT_EQ(rt::io_status, 0);
}

TEST_F(ChannelTest, InputIsReadInRequestsOf128BytesAcrossRefills) {
    const std::string content(300, 'r');
    fake::set_file("in.txt", content);
    text::bind(channel, "in.txt");
    text::open_for_reading(channel);
    EXPECT_EQ(drain(), content);
    // The 300 bytes arrive as 128, 128 and 44. The short third read is not taken as the end of the
    // data; a fourth read, which gives nothing, is what ends it.
    EXPECT_EQ(requests_of("read"),
              (std::vector<std::string>{"read in.txt 128", "read in.txt 128", "read in.txt 128",
                                        "read in.txt 128"}));
}

TEST_F(ChannelTest, ConsumerKeepsItsStateAndLeavesWhatItDidNotTake) {
    fake::set_file("in.txt", std::string(130, 'a') + "|rest");
    text::bind(channel, "in.txt");
    text::open_for_reading(channel);
    struct Counter {
        int offers = 0;
        int taken = 0;
    } counter;
    // The first offer is 128 bytes, all 'a'. The second is the remaining 7, "aa|rest", where the
    // consumer stops at index 2. That makes two offers and 128 + 2 = 130 bytes taken, with the
    // count kept in state between them.
    text::scan_input(
        channel,
        [](void* state, const uint8_t* bytes, uint16_t count) {
            auto& c = *static_cast<Counter*>(state);
            ++c.offers;
            for (uint16_t i = 0; i < count; ++i) {
                // The '|' itself is not counted as taken, so it is the first byte the later drain
                // sees.
                if (bytes[i] == '|') return text::ScanAnswer{i, true};
                ++c.taken;
            }
            return text::ScanAnswer{count, false};
        },
        &counter);
    EXPECT_EQ(counter.offers, 2);
    EXPECT_EQ(counter.taken, 130);
    EXPECT_EQ(drain(), "|rest");
}

TEST_F(ChannelTest, FailedReadIsStoredAndTheDataEnds) {
    fake::set_file("in.txt", "abc");
    text::bind(channel, "in.txt");
    text::open_for_reading(channel);
    fake::inject({.op = fake::Op::read, .nth = 1, .what = fake::Happens::fails, .code = 161});
    EXPECT_EQ(drain(), "");
    EXPECT_EQ(rt::io_status, 161);
    // An empty buffer after the failure means no leftover bytes can be mistaken for input.
    EXPECT_EQ(channel.buffer_end, 0);
}

TEST_F(ChannelTest, FailedSpillAtCloseStillReleasesTheHandleAndTheLaterFailureWins) {
    text::bind(channel, "out.txt");
    text::open_for_writing(channel);
    put("lost");
    // Close writes first and releases the handle second. The write fails with 160, the close
    // request is still made and fails with 162, and the later code replaces the earlier one.
    fake::inject({.op = fake::Op::write, .nth = 1, .what = fake::Happens::fails, .code = 160});
    fake::inject({.op = fake::Op::close, .nth = 1, .what = fake::Happens::fails, .code = 162});
    text::close(channel);
    EXPECT_EQ(rt::io_status, 162);
    EXPECT_EQ(channel.mode, ChannelMode::closed);
    EXPECT_EQ(requests_of("close"), (std::vector<std::string>{"close out.txt"}));
    EXPECT_EQ(fake::file("out.txt"), "");
}

// Every transfer of a channel, and the direction it needs (none: either, as end_statement).
enum class Needs { input, output, none };
// run is a plain function pointer, so the table's lambdas can capture nothing; they report through
// consumer_called instead.
struct Transfer {
    const char* name;
    Needs needs;
    void (*run)(TextChannel& channel);
};

// Must be cleared before each run, since nothing in the table resets it.
bool consumer_called;

const Transfer TRANSFERS[] = {
    {"scan_input", Needs::input,
     [](TextChannel& channel) {
         text::scan_input(
             channel,
             [](void*, const uint8_t*, uint16_t count) {
                 consumer_called = true;
                 return text::ScanAnswer{count, false};
             },
             nullptr);
     }},
    {"read_integer", Needs::input,
     [](TextChannel& channel) { EXPECT_EQ(text::read_integer(channel), 0); }},
    {"put_bytes", Needs::output,
     [](TextChannel& channel) {
         text::put_bytes(channel, reinterpret_cast<const uint8_t*>("x"), 1);
     }},
    {"put_spaces", Needs::output, [](TextChannel& channel) { text::put_spaces(channel, 3); }},
    {"write_integer", Needs::output,
     [](TextChannel& channel) { text::write_integer(channel, 12, 5); }},
    {"end_statement", Needs::none, [](TextChannel& channel) { text::end_statement(channel); }},
};

// Six transfers, two directions and two statuses make 24 combinations. The 7 with a clear status
// and an allowed direction are skipped, which leaves 17.
TEST_F(ChannelTest, TransfersInTheWrongDirectionOrWithTheStatusSetDoNothing) {
    // Each transfer on a channel of either direction, one byte pending or unread, on a
    // character device (which end_statement would pass output on to), with the status word
    // set or clear.
    for (const Transfer& transfer : TRANSFERS)
        for (const bool input : {false, true})
            for (const uint16_t status : {0, 77}) {
                // end_statement needs neither direction, so it is never wrong here and is tried
                // with the status set only.
                const bool wrong_direction =
                    transfer.needs == (input ? Needs::output : Needs::input);
                if (status == 0 && !wrong_direction) continue; // what the other tests test
                SetUp();
                fake::set_file("in.txt", "abc");
                fake::set_character_device("out.txt");
                text::bind(channel, input ? "in.txt" : "out.txt");
                input ? text::open_for_reading(channel) : text::open_for_writing(channel);
                if (input) {
                    // Planting the byte directly leaves one unread without a read request, so a
                    // transfer that wrongly ran would show in buffer_pos, the log or
                    // consumer_called.
                    channel.buffer_end = 1; // a byte unread, as if read
                    channel.buffer[0] = '7';
                } else {
                    put("1"); // a byte pending
                }
                const TextChannel before = channel;
                const size_t requests = fake::log().size();
                consumer_called = false;
                // Set after the preparation, because with 77 in place the put of the pending byte
                // would itself do nothing.
                rt::io_status = status;
                transfer.run(channel);
                const std::string label = std::string(transfer.name) + " on an " +
                                          (input ? "input" : "output") + " channel, status " +
                                          std::to_string(status);
                uint16_t expected = status;
                // A direction error is stored only over a clear status; an earlier 77 stays, even
                // when the direction is wrong too.
                if (status == 0) expected = input ? rt::IO_NOT_FOR_OUTPUT : rt::IO_NOT_FOR_INPUT;
                EXPECT_EQ(rt::io_status, expected) << label;
                EXPECT_FALSE(consumer_called) << label;
                EXPECT_EQ(fake::log().size(), requests) << label << ": no request";
                EXPECT_EQ(channel.buffer_pos, before.buffer_pos) << label;
                EXPECT_EQ(channel.buffer_end, before.buffer_end) << label;
            }
}

TEST_F(ChannelTest, WhileStatusIsSetOpensAndClosesRun) {
    fake::set_file("in.txt", "abc");
    text::bind(channel, "in.txt");
    rt::io_status = 77;
    text::open_for_reading(channel);
    EXPECT_EQ(channel.mode, ChannelMode::input);
    text::close(channel);
    EXPECT_EQ(channel.mode, ChannelMode::closed);
    // Success does not clear the status: 77 outlives both the open and the close.
    EXPECT_EQ(rt::io_status, 77);
    EXPECT_EQ(requests_of("open").size(), 1u);
    EXPECT_EQ(requests_of("close").size(), 1u);
}

TEST_F(ChannelTest, SpacesFillTheBufferLikeBytes) {
    text::bind(channel, "out.txt");
    text::open_for_writing(channel);
    text::put_spaces(channel, 130);
    put("!");
    text::close(channel);
    EXPECT_EQ(fake::file("out.txt"), std::string(130, ' ') + "!");
    // The first 128 spaces fill one buffer; the other 2 and the "!" share the next, written as 3
    // bytes at close.
    EXPECT_EQ(requests_of("write"),
              (std::vector<std::string>{"write out.txt 128", "write out.txt 3"}));
}

} // namespace
