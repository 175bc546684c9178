// Messages are held and written in blocks, yet each keeps its place: it is out
// before any write of output and any read of input that follows it.
#include "support.hpp"

#include <gtest/gtest.h>

namespace {

const std::string message_x = "unknown control code 'x' in column 1\r\n";
const std::string message_y = "unknown control code 'y' in column 1\r\n";

// A source that notes how many message bytes were out at each of its reads.
struct WatchedSource {
    MemorySource src;
    const MemorySink* messages = nullptr;
    std::vector<std::size_t> seen;
};

long watched_read(void* ctx, unsigned char* buf, std::size_t size)
{
    auto& w = *static_cast<WatchedSource*>(ctx);
    w.seen.push_back(w.messages->bytes.size());
    return memory_read(&w.src, buf, size);
}

// Converts from `w`, as the program does; messages to `msg_sink` in `msg_mode`.
void convert_watched(WatchedSource& w, MemorySink& out_sink, MemorySink& msg_sink,
                     Flush out_mode = Flush::blocks, Flush msg_mode = Flush::blocks)
{
    auto in = std::make_unique<Input>();
    auto out = std::make_unique<Output>();
    auto msgs = std::make_unique<Output>();
    w.messages = &msg_sink;
    input_init(*in, watched_read, &w);
    output_init(*out, memory_write, &out_sink, out_mode);
    output_init(*msgs, memory_write, &msg_sink, msg_mode);
    hold_messages(*msgs, *in, *out);
    ConversionState state;
    convert_stream(*in, *out, *msgs, state);
    output_flush(*out);
    output_flush(*msgs);
}

TEST(Messages, GoOutInBlocks)
{
    std::string source;
    for (int i = 0; i < 1000; ++i)
        source += "x\n";
    WatchedSource w;
    w.src.data = source;
    MemorySink out_sink, msg_sink;
    convert_watched(w, out_sink, msg_sink);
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
    WatchedSource w;
    w.src.data = "x\n hi\ny\nx\n";
    MemorySink out_sink, msg_sink;
    convert_watched(w, out_sink, msg_sink, Flush::blocks, Flush::lines);
    EXPECT_EQ(msg_sink.bytes, message_x + message_y + message_x);
    EXPECT_EQ(msg_sink.writes, (std::vector<std::size_t>{38, 38, 38}));
}

// A read may wait for a user, or for a program that reads the messages first.
TEST(Messages, AreOutBeforeTheNextRead)
{
    WatchedSource w;
    w.src.data = "x\n a\ny\n b\n";
    w.src.pieces = {3, 2};  // "x\n ", "a\n", "y\n ", "b\n"
    MemorySink out_sink, msg_sink;
    convert_watched(w, out_sink, msg_sink);
    // Each read after a bad line finds its message out; the last read finds the end.
    EXPECT_EQ(w.seen, (std::vector<std::size_t>{0, 38, 38, 76, 76}));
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
        WatchedSource w;
        w.src.data = source;
        MemorySink shared;
        convert_watched(w, shared, shared, mode);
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

}  // namespace
