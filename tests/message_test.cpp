// Messages are held and written in blocks, yet each keeps its place: it is out
// before any write of output and any read of input that follows it.
#include "support.hpp"

#include <gtest/gtest.h>

namespace {

const std::string message_x = "unknown control code 'x' in column 1\r\n";
const std::string message_y = "unknown control code 'y' in column 1\r\n";

TEST(Messages, GoOutInBlocks)
{
    std::string source;
    for (int i = 0; i < 1000; ++i)
        source += "x\n";
    MemorySource src;
    src.data = source;
    MemorySink out_sink, msg_sink;
    run_conversion(src, out_sink, msg_sink);
    std::string want;
    for (int i = 0; i < 1000; ++i)
        want += message_x;
    EXPECT_TRUE(same_bytes(msg_sink.bytes, want));
    ASSERT_EQ(msg_sink.writes.size(), (want.size() + output_block - 1) / output_block);
    for (std::size_t i = 0; i + 1 < msg_sink.writes.size(); ++i)
        EXPECT_EQ(msg_sink.writes[i], output_block) << "write " << i;
}

// On a terminal each message is written as it is made.
TEST(Messages, GoOutOneByOneToATerminal)
{
    MemorySource src;
    src.data = "x\n hi\ny\nx\n";
    MemorySink out_sink, msg_sink;
    run_conversion(src, out_sink, msg_sink, {.msg_mode = Flush::lines});
    EXPECT_EQ(msg_sink.bytes, message_x + message_y + message_x);
    EXPECT_EQ(msg_sink.writes, (std::vector<std::size_t>{38, 38, 38}));
}

// A read may wait for a user, or for a program that reads the messages first.
TEST(Messages, AreOutBeforeTheNextRead)
{
    MemorySource src;
    src.data = "x\n a\ny\n b\n";
    src.pieces = {3, 2};  // "x\n ", "a\n", "y\n ", "b\n"
    MemorySink out_sink, msg_sink;
    std::vector<std::size_t> seen;  // the message bytes out at each read
    run_conversion(src, out_sink, msg_sink,
                   {.before_read = [&] { seen.push_back(msg_sink.bytes.size()); }});
    // Each read after a bad line finds its message out; the last read finds the end.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 38, 38, 76, 76}));
    EXPECT_EQ(msg_sink.bytes, message_x + message_y);
    EXPECT_EQ(out_sink.bytes, "a\r\nb\r\n");
}

// Output and messages into one sink, as with 2>&1 into a file: the messages made
// between two writes of output go out together, before the second.
TEST(Messages, AreOutBeforeTheNextWriteOfOutput)
{
    const std::string a(400, 'a'), b(1000, 'b');
    const std::string source = " " + a + "\nx\ny\n " + b + "\n";
    const std::string messages = message_x + message_y;
    for (Flush mode : {Flush::blocks, Flush::lines}) {
        MemorySource src;
        src.data = source;
        MemorySink shared;
        run_conversion(src, shared, shared, {.out_mode = mode});
        const std::string out_a = a + "\r\n", out_b = b + "\r\n";
        if (mode == Flush::blocks) {
            // The first line's output is still held when the messages are made.
            EXPECT_TRUE(same_bytes(shared.bytes, messages + out_a + out_b));
            EXPECT_EQ(shared.writes, (std::vector<std::size_t>{76, 512, 512, 380}));
        } else {
            EXPECT_TRUE(same_bytes(shared.bytes, out_a + messages + out_b));
            EXPECT_EQ(shared.writes, (std::vector<std::size_t>{402, 76, 512, 490}));
        }
    }
}

// Output goes out in whole blocks, and those filled before a message go out
// before it, so the message stands after the last full block before it,
// wherever the lines were put (the bad line after 30, 900 and 9,000 text
// lines: from under two blocks to more than the loop holds at once, with more
// text after it).
TEST(Messages, StandAfterTheBlocksFilledBeforeThem)
{
    const std::string line = " a \"b\" `c` 50%\n", out_line = "a ``b'' {\\bf c} 50\\%\r\n";
    for (int before : {30, 900, 9000}) {
        std::string source, out;
        for (int i = 0; i < before; ++i) {
            source += line;
            out += out_line;
        }
        source += "x\n";
        for (int i = 0; i < 300; ++i) {
            source += line;
            out += out_line;
        }
        MemorySource src;
        src.data = source;
        MemorySink shared;
        run_conversion(src, shared, shared);
        const std::size_t at = before * out_line.size() / output_block * output_block;
        EXPECT_TRUE(same_bytes(shared.bytes, out.substr(0, at) + message_x + out.substr(at))) << before;
        ASSERT_GT(shared.writes.size(), at / output_block);
        EXPECT_EQ(shared.writes[at / output_block], message_x.size()) << before;
    }
}

}  // namespace
