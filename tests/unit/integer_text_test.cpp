// Reading and writing integers: the conversions by table, and reading through a channel fed
// in every chunk size so that buffer edges fall everywhere in a token.
#include "channel_reader.h"
#include "fake_host.h"
#include "runtime/io_status.h"
#include "text/integer_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the integer conversions at two levels. Tables drive parse_integer and format_integer
// directly, with this helper making odd bytes readable in failure messages; a space, for instance,
// is shown as \x20. The fixture then runs read_integer and write_integer through a text channel
// over the fake host, where a test can choose how many bytes a read answers and which read fails.
// Its helpers reset the fake each time, so a fault has to be injected after open_input.
std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x21 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    }
    return "\"" + out + "\"";
}

TEST(ParseInteger, Table) {
    // value and unparsed are compared only where ok is true, so the zeros in failing rows check
    // nothing. unparsed counts the bytes left after the number: "1,000" gives 1 with 4 left.
    struct Row {
        std::string text;
        bool ok;
        int32_t value;
        uint16_t unparsed;
    };
    // Decimal input must fit a signed 32-bit value, while hexadecimal may fill all 32 bits:
    // "$FFFFFFFF" is -1, and negating it gives 1. 4294967296 is 2^32, which would wrap to 0 if
    // overflow went unnoticed. A sign or "$" at the end of the text fails, but one followed by a
    // wrong byte is ok with value 0 and that byte unparsed.
    const Row rows[] = {
        {"12", true, 12, 0},
        {"+5", true, 5, 0},
        {"-5", true, -5, 0},
        {"-0", true, 0, 0},
        {"0000000000000000000000000000012", true, 12, 0},
        {"2147483647", true, 2147483647, 0},
        {"-2147483648", true, INT32_MIN, 0},
        {"2147483648", false, 0, 0},
        {"-2147483649", false, 0, 0},
        {"4294967296", false, 0, 0},
        {"99999999999", false, 0, 0},
        {"2684354559", false, 0, 0},
        {"$1F", true, 31, 0},
        {"$1f", true, 31, 0},
        {"$aBcDeF", true, 0xABCDEF, 0},
        {"-$1", true, -1, 0},
        {"+$10", true, 16, 0},
        {"$FFFFFFFF", true, -1, 0},
        {"$80000000", true, INT32_MIN, 0},
        {"-$FFFFFFFF", true, 1, 0},
        {"$000000001", true, 1, 0},
        {"$100000000", false, 0, 0},
        {"", false, 0, 0},
        {"+", false, 0, 0},
        {"-", false, 0, 0},
        {"$", false, 0, 0},
        {"-$", false, 0, 0},
        {"+-5", true, 0, 2},
        {"--5", true, 0, 2},
        {"$G", true, 0, 1},
        // The bytes on either side of each range of hexadecimal digits end the digits.
        {"$!", true, 0, 1},
        {"$:", true, 0, 1},
        {"$@", true, 0, 1},
        {"$`", true, 0, 1},
        {"$g", true, 0, 1},
        {"12abc", true, 12, 3},
        {"1,000", true, 1, 4},
        {"0x1F", true, 0, 3},
        {"$1FG", true, 31, 1},
        {"1\x80", true, 1, 1},
    };
    for (const Row& row : rows) {
        const auto parsed = text::parse_integer(reinterpret_cast<const uint8_t*>(row.text.data()),
                                                static_cast<uint16_t>(row.text.size()));
        EXPECT_EQ(parsed.ok, row.ok) << shown(row.text);
        if (!row.ok || !parsed.ok) continue;
        EXPECT_EQ(parsed.value, row.value) << shown(row.text);
        EXPECT_EQ(parsed.unparsed, row.unparsed) << shown(row.text);
    }
}

TEST(FormatInteger, Table) {
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that simply negates its
    // value would break on that row.
    const std::pair<int32_t, std::string> rows[] = {
        {0, "0"},
        {144, "144"},
        {-5, "-5"},
        {-25536, "-25536"},
        {10, "10"},
        {2147483647, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const auto& [value, expected] : rows) {
        const auto formatted = text::format_integer(value);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(formatted.text()), formatted.length),
                  expected)
            << value;
    }
}

class ChannelIntegers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fake's state and rt::io_status are global and outlive each test's fixture object, so
        // they are cleared here.
        fake::reset();
        rt::io_status = 0;
        channel = text::TextChannel{};
    }

    void open_input(const std::string& content, uint16_t chunk) {
        // Comes first, as it would also undo the chunk size and the file set below. It drops the
        // handle left open by an earlier call too.
        fake::reset();
        fake::set_read_chunk(chunk);
        fake::set_file("in.txt", content);
        rt::io_status = 0;
        text::bind(channel, "in.txt");
        text::open_for_reading(channel);
    }

    // Whatever the channel still holds, read with a clear status.
    std::string unread() {
        const uint16_t saved = rt::io_status;
        // The caller's status is put back afterwards, so draining does not disturb the code that
        // read_integer left.
        rt::io_status = 0;
        const std::string rest = drain(channel);
        rt::io_status = saved;
        return rest;
    }

    std::string written_by(int32_t value, int16_t width) {
        fake::reset();
        rt::io_status = 0;
        text::bind(channel, "out.txt");
        text::open_for_writing(channel);
        text::write_integer(channel, value, width);
        // Closing comes before the file is looked at, so that output still held by the channel can
        // reach it. The dereference below needs the open to have created the file.
        text::close(channel);
        return *fake::file("out.txt");
    }

    text::TextChannel channel;
};

TEST_F(ChannelIntegers, ReadingInEveryChunkingGivesTheSameValueStatusAndRest) {
    struct Row {
        std::string input;
        int32_t value;
        uint16_t status;
        std::string rest;
    };
    // 125 blanks put the edge of a 128-byte read inside the token: in "-$7F" the first read ends
    // after the 7, and in "+12345" after "+12".
    const std::string blanks(125, ' ');
    // A token ends after 32 characters: 39 zeros and a 5 give 0 and leave "00000005". A bad token
    // is consumed up to the next blank, so "12abc\n5" leaves "\n5". Byte 0x1A ends the input
    // without being consumed, and no token at all reads as 0 with a clear status. The string with
    // zero bytes needs its explicit length, or it would stop at the first of them.
    const Row rows[] = {
        {"12", 12, 0, ""},
        {"  12  34", 12, 0, "  34"},
        {"\t\r\n12\r\n", 12, 0, "\r\n"},
        {"", 0, 0, ""},
        {" \r\n \t\r\n", 0, 0, ""},
        {"\x1A"
         "12",
         0, 0,
         "\x1A"
         "12"},
        {"  \x1A", 0, 0, "\x1A"},
        {"12\x1A"
         "34",
         12, 0,
         "\x1A"
         "34"},
        {std::string("\0\0"
                     "7",
                     3),
         7, 0, ""},
        {"-0", 0, 0, ""},
        {"+", 0, 106, ""},
        {"+-5 6", 0, 106, " 6"},
        {"--5", 0, 106, ""},
        {"$1F", 31, 0, ""},
        {"-$1", -1, 0, ""},
        {"$FFFFFFFF", -1, 0, ""},
        {"$100000000", 0, 106, ""},
        {"-$", 0, 106, ""},
        {"2147483647", 2147483647, 0, ""},
        {"-2147483648", INT32_MIN, 0, ""},
        {"2147483648", 0, 106, ""},
        {"abc", 0, 106, ""},
        {"12abc\n5", 0, 106, "\n5"},
        {"1\x80", 0, 106, ""},
        {std::string(39, '0') + "5", 0, 0, "00000005"},
        {std::string(31, '0') + "12", 1, 0, "2"},
        {std::string(32, '0') + " 9", 0, 0, " 9"},
        {blanks + "-$7F" + " x", -127, 0, " x"},
        {blanks + "+12345", 12345, 0, ""},
        {std::string(96, ' ') + std::string(30, '0') + "42", 42, 0, ""},
    };
    for (const Row& row : rows) {
        // 128 is what the channel asks for in one read, so larger chunks would change nothing.
        for (uint16_t chunk = 1; chunk <= 128; ++chunk) {
            open_input(row.input, chunk);
            const int32_t value = text::read_integer(channel);
            ASSERT_EQ(value, row.value) << shown(row.input) << " in chunks of " << chunk;
            ASSERT_EQ(rt::io_status, row.status) << shown(row.input) << " in chunks of " << chunk;
            // Checked last, because draining uses up the channel.
            ASSERT_EQ(unread(), row.rest) << shown(row.input) << " in chunks of " << chunk;
        }
    }
}

TEST_F(ChannelIntegers, AFullTokenMakesNoFurtherRead) {
    // The single read delivers exactly the 32 characters a token may have. Looking for a 33rd
    // would show up as a second read in the log.
    open_input(std::string(32, '1'), 32);
    text::read_integer(channel);
    EXPECT_EQ(fake::log(), (std::vector<std::string>{"open in.txt", "read in.txt 128"}));
}

TEST_F(ChannelIntegers, FailedReadKeepsItsCodeUnlessTheTokenIsBad) {
    open_input("12", 1);
    // Counts reads alone, so the open does not shift it: the first read delivers "1" and the
    // second fails.
    fake::inject({.op = fake::Op::read, .nth = 2, .what = fake::Happens::fails, .code = 161});
    EXPECT_EQ(text::read_integer(channel), 1) << "what was collected is still converted";
    EXPECT_EQ(rt::io_status, 161);

    open_input("-5", 1);
    // Only "-" has been collected when the read fails. That is no number, so 106 replaces 161.
    fake::inject({.op = fake::Op::read, .nth = 2, .what = fake::Happens::fails, .code = 161});
    EXPECT_EQ(text::read_integer(channel), 0);
    EXPECT_EQ(rt::io_status, 106);
}

TEST_F(ChannelIntegers, WritingRightAlignsInTheWidth) {
    // The width is a minimum: longer numbers are written whole, and a negative width adds no
    // padding. In the last row the number takes 11 characters, which leaves 189 blanks out of 200.
    EXPECT_EQ(written_by(0, 0), "0");
    EXPECT_EQ(written_by(5, 3), "  5");
    EXPECT_EQ(written_by(-5, 3), " -5");
    EXPECT_EQ(written_by(144, 3), "144");
    EXPECT_EQ(written_by(2147483647, 3), "2147483647");
    EXPECT_EQ(written_by(5, -1), "5");
    EXPECT_EQ(written_by(INT32_MIN, 200), std::string(189, ' ') + "-2147483648");
}
} // namespace
