// The converter over memory: read boundaries, lines far longer than any buffer,
// failures of the source and the sink, and how the output is cut into writes.
#include "support.hpp"
#include "textio/scan.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

struct Case {
    std::string_view source;
    std::string_view want;
};

// Everything the text stream gives of `src`, as the converter sees it.
std::string read_cleaned(MemorySource& src, bool& failed)
{
    auto in = std::make_unique<Input>();
    input_init(*in, memory_read, &src);
    std::string got;
    while (in->cur != in->end || input_fill(*in)) {
        got.append(reinterpret_cast<const char*>(in->cur), in->end - in->cur);
        in->cur = in->end;
    }
    failed = in->failed;
    return got;
}

// Every kind of line, with the bytes that need a look ahead or a second look.
const std::string_view mixed_source =
    "\xEF\xBB\xBF Intro with \"quotes\", `bold` and 100% $specials$ & more.\r\n"
    "1 first heading \"x\"\n"
    "  verbatim $line$\r\n"
    "  another\n"
    "%comment\n"
    " back to \"text\"\n"
    "\n"
    "@ table\n"
    "# a & b & c \\\\\n"
    " dropped\n"
    "@\n"
    "3 sub `bold\n"
    "x unknown\n"
    "# outside\n"
    " a \"\x00\" and \"\xE9\"\n"
    "12Title\n"
    " no newline at the end \""sv;

TEST(Stream, ReadBoundariesNeverChangeTheResult)
{
    const Converted whole = convert(mixed_source);
    ASSERT_FALSE(whole.out.empty());
    for (std::vector<std::size_t> pieces :
         {std::vector<std::size_t>{1}, {2}, {3}, {5}, {7}, {1, 2, 3, 5, 8, 13}, {64}}) {
        const Converted cut = convert(mixed_source, pieces);
        EXPECT_EQ(cut.out, whole.out) << "first piece " << pieces[0];
        EXPECT_EQ(cut.messages, whole.messages) << "first piece " << pieces[0];
    }
}

TEST(Stream, ByteOrderMarkOnlyAtTheStart)
{
    for (std::vector<std::size_t> pieces : {std::vector<std::size_t>{}, {1}, {2}}) {
        EXPECT_EQ(convert("\xEF\xBB\xBF hi\n", pieces).out, "hi\r\n");
        EXPECT_EQ(convert("\xEF\xBB\xBF", pieces).out, "");
        EXPECT_EQ(convert("\xEF\xBB", pieces).messages, "unknown control code '\xEF' in column 1\r\n");
    }
    // EF BB and then any other byte is no mark: the line starts with 0xEF, and goes.
    const Case not_marks[] = {
        {"\xEF\xBBx hi\n next\n", "next\r\n"},
        {"\xEF\xBB\xBE hi\n next\n", "next\r\n"},
        {"\xEF\xBB\xEF\xBB\xBF\n next\n", "next\r\n"},
        {"\xEF\xBB\n hi\n", "hi\r\n"},
    };
    for (const auto& [source, want] : not_marks) {
        const Converted other = convert(source);
        EXPECT_EQ(other.out, want) << testing::PrintToString(std::string(source));
        EXPECT_EQ(other.messages, "unknown control code '\xEF' in column 1\r\n");
    }
    const Converted later = convert(" hi\n\xEF\xBB\xBF x\n");
    EXPECT_EQ(later.out, "hi\r\n");
    EXPECT_EQ(later.messages, "unknown control code '\xEF' in column 1\r\n");
}

// A line much longer than the read block is one line: its control code decides
// for all of it, and bytes that meet at a block boundary are read as if they had not.
TEST(Stream, LongLinesAcrossReadBlocks)
{
    const std::size_t block = input_block;
    for (std::size_t at : {block - 2, block - 1, block, block + 1}) {
        // A quote whose next byte lies in the next block.
        std::string text = " " + std::string(3 * block, 'a') + "\n";
        text[at] = '"';
        std::string expected = std::string(3 * block, 'a') + "\r\n";
        expected.replace(at - 1, 1, "``");
        EXPECT_TRUE(same_bytes(convert(text).out, expected)) << "quote at " << at;

        text[at + 1] = ' ';
        expected.replace(at + 1, 1, " ");
        expected.replace(at - 1, 2, "''");
        EXPECT_TRUE(same_bytes(convert(text).out, expected)) << "closing quote at " << at;
    }

    // CR LF pairs cut by the boundary, and CR bytes filling it.
    for (std::size_t at : {block - 2, block - 1, block}) {
        std::string text = " " + std::string(at - 1, 'b') + "\r\n" + std::string(100, '\r') +
                           "  v\r\n";
        EXPECT_TRUE(same_bytes(convert(text).out, std::string(at - 1, 'b') +
                               "\r\n\\begin{verbatim}\r\n v\r\n\\end{verbatim}\r\n"))
            << "CR LF at " << at;
    }
}

TEST(Stream, TenMillionByteLinesKeepTheirKind)
{
    const std::size_t n = 10'000'000;
    const std::string body(n, 'v');
    const Converted verbatim = convert("  " + body + "\n");
    EXPECT_TRUE(same_bytes(verbatim.out, "\\begin{verbatim}\r\n " + body + "\r\n\\end{verbatim}\r\n"));

    const Converted row = convert("@\n#" + body + "\n@\n");
    EXPECT_NE(row.out.find("\\hline\r\n" + body + "\r\n\\hline"), std::string::npos);

    const Converted skipped = convert("%" + body + "\n?" + body + "\nx" + body + "\n hi\n");
    EXPECT_EQ(skipped.out, "hi\r\n");
    EXPECT_EQ(skipped.messages, "unknown control code 'x' in column 1\r\n");

    std::string heading = "2 " + body + "\n";
    heading[n / 2] = '^';
    const Converted titled = convert(heading);
    std::string title = "\\section{V" + body.substr(1) + "}\r\n";
    title.replace(n / 2 - 2 + 9, 1, "{\\tt\\char`\\^}");
    EXPECT_TRUE(same_bytes(titled.out, title));

    const Converted digits = convert(std::string(n, '0') + "3 x\n");
    EXPECT_EQ(digits.out, "\\subsection{X}\r\n");
}

// A heading of a number alone, as the last line without a newline, is still a
// whole (empty) command.
TEST(Stream, AHeadingWithoutTextEndsTheInput)
{
    const Case cases[] = {
        {"1", "\\section{}\r\n"},
        {"3 ", "\\subsection{}\r\n"},
        {"4\t \t", "\\subsubsection{}\r\n"},
        {" a\n12", "a\r\n\\paragraph{}\r\n"},
    };
    for (const auto& [source, want] : cases)
        for (std::vector<std::size_t> pieces : {std::vector<std::size_t>{}, {1}}) {
            const Converted got = convert(source, pieces);
            EXPECT_EQ(got.out, want) << testing::PrintToString(std::string(source));
            EXPECT_EQ(got.messages, "");
        }
}

// A heading's bold is closed at its end only when the heading's own backquotes
// leave it open; that holds for headings longer than a read, and for backquotes
// on the last byte of a read block.
TEST(Stream, BoldInHeadingsLongerThanARead)
{
    const std::size_t block = input_block;
    const std::string bold_before = " `b\n";  // leaves a bold group open
    struct Heading {
        std::string_view name;
        std::string before;
        std::vector<std::size_t> backquotes;  // offsets in the whole source
    };
    const Heading headings[] = {
        {"bold open, no backquote", bold_before, {}},
        {"bold open, backquotes inside", bold_before, {70'000, 140'000}},
        {"bold open, backquotes at the ends of reads", bold_before, {block - 1, 2 * block - 1}},
        {"no bold before, a backquote at the end of a read", "", {block - 1}},
        {"no bold before, backquotes at the ends of reads", "", {block - 1, 2 * block - 1}},
    };
    for (const Heading& h : headings) {
        std::string source = h.before + "2 " + std::string(3 * block, 'h');
        bool bold = !h.before.empty();
        std::string want = bold ? "{\\bf b\r\n" : "";
        want += "\\section{";
        std::size_t at = h.before.size() + 2;
        for (std::size_t q : h.backquotes) {
            source[q] = '`';
            want += std::string(q - at, 'h');
            want += bold ? "}" : "{\\bf ";
            bold = !bold;
            at = q + 1;
        }
        want += std::string(source.size() - at, 'h');
        want[want.find("\\section{") + 9] = 'H';
        if (bold && !h.backquotes.empty()) {
            want += "}";  // the heading's own bold ends with it
            bold = false;
        }
        want += "}\r\n";
        if (bold)
            want += "c}\r\n";
        else
            want += "c{\\bf \r\n}\r\n";
        const Converted got = convert(source + "\n c`\n");
        EXPECT_TRUE(same_bytes(got.out, want)) << h.name;
        EXPECT_EQ(got.messages, bold ? "" : "error: bold text not closed at end of input\r\n")
            << h.name;
    }
}

// On a terminal each message stands after the output before it, also when the
// input ended within a line and the line end was only added at the end.
TEST(Stream, OnATerminalAMessageAtTheEndFollowsTheLineEnd)
{
    const Case cases[] = {
        {" `bold", "{\\bf bold\r\nerror: bold text not closed at end of input\r\n}\r\n"},
        {"@\n#row",
         "\r\n\\begin{center}\r\n\\begin{tabular}{|ccl|} \\hline\r\nrow\r\n"
         "error: table not closed at end of input\r\n"
         "\\hline\r\n\\end{tabular}\r\n\\end{center}\r\n"},
    };
    for (const auto& [source, want] : cases) {
        MemorySource src;
        src.data = source;
        MemorySink shared;  // output and messages in the order they were written
        run_conversion(src, shared, shared, {.out_mode = Flush::lines});
        EXPECT_EQ(shared.bytes, want) << source;
    }
}

TEST(Stream, AReadErrorStopsAtOnce)
{
    MemorySource src;
    src.data = " one\n two\n  three";
    src.pieces = {4};
    src.fail_at_end = true;
    MemorySink sink, msg_sink;
    const Outcome run = run_conversion(src, sink, msg_sink);
    EXPECT_TRUE(run.read_failed);
    // Nothing after the failure: the open verbatim block is not closed.
    EXPECT_EQ(sink.bytes, "one\r\ntwo\r\n\\begin{verbatim}\r\n three");
    EXPECT_TRUE(run.state.in_verbatim);
}

TEST(Stream, AWriteErrorStopsTheRun)
{
    for (std::string_view start : {" ", "  ", "1 ", "@\n#"}) {
        std::string source(start);
        source.append(5'000'000, 'a').push_back('\n');
        MemorySource src;
        src.data = source;
        MemorySink sink, msg_sink;
        sink.fail_after = 1000;
        EXPECT_TRUE(run_conversion(src, sink, msg_sink).write_failed);
        // The sink takes the first block and refuses the second.
        EXPECT_EQ(sink.bytes.size(), output_block);
        EXPECT_LT(src.pos, source.size()) << "the input was read on after the failure";
    }
}

// Files and pipes get 512-byte blocks; a terminal gets each line as it is done,
// so that messages stand after the output of the lines before them.
TEST(Stream, OutputIsCutIntoBlocksOrLines)
{
    std::string source;
    for (int i = 0; i < 100; ++i)
        source += " line \"of\" text\n";
    source += "x\n";
    for (Flush mode : {Flush::blocks, Flush::lines}) {
        MemorySource src;
        src.data = source;
        MemorySink shared;  // output and messages in the order they were written
        run_conversion(src, shared, shared, {.out_mode = mode});
        const std::string line = "line ``of'' text\r\n";
        const std::string message = "unknown control code 'x' in column 1\r\n";
        ASSERT_EQ(shared.bytes.size(), 100 * line.size() + message.size());
        if (mode == Flush::lines) {
            EXPECT_EQ(shared.bytes.substr(100 * line.size()), message);
            for (std::size_t i = 0; i < 100; ++i)
                EXPECT_EQ(shared.writes[i], line.size());
        } else {
            // The message overtakes the output still held back.
            EXPECT_EQ(shared.bytes.find(message), 3 * output_block);
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(shared.writes[i], output_block);
        }
    }
}

// A read may wait (a pipe, a user typing): by then every full block of the
// output made from the bytes before it is out, though the lines were put in
// one run of many. Each read here is asked for in a comment line, which puts
// nothing: 40 text lines and comments (so that the text is taken whole before
// the buffered bytes end), then a read for the rest of the last comment.
TEST(Stream, FullBlocksAreOutBeforeEachRead)
{
    const std::string line = " a \"b\" `c` 50%\n", out_line = "a ``b'' {\\bf c} 50\\%\r\n";
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += line;
    const std::size_t pieces = 20;
    std::string source;
    MemorySource src;
    for (std::size_t i = 0; i < pieces; ++i) {
        std::string piece = (i == 0 ? "" : "ment\n") + lines;
        for (int k = 0; k < 8; ++k)
            piece += "%comment line\n";
        piece += "%com";
        source += piece;
        src.pieces.push_back(piece.size());
    }
    source += "ment\n";
    src.data = source;
    MemorySink sink, msg_sink;
    std::vector<std::size_t> seen;  // the output bytes out at each read
    run_conversion(src, sink, msg_sink, {.before_read = [&] { seen.push_back(sink.bytes.size()); }});
    std::vector<std::size_t> want;
    for (std::size_t i = 0; i <= pieces; ++i)
        want.push_back(i * lines.size() / line.size() * out_line.size() / output_block * output_block);
    want.push_back(want.back());  // the read that finds the end
    EXPECT_EQ(seen, want);
    EXPECT_EQ(sink.bytes.size(), pieces * 40 * out_line.size());
}

// Where each read and each write of a run stood in memory, as the place in a
// 64-byte line.
struct Placed {
    MemorySource src;
    MemorySink sink;
    std::vector<std::size_t> reads, writes;
};

long placed_read(void* ctx, unsigned char* buf, std::size_t size)
{
    auto& p = *static_cast<Placed*>(ctx);
    p.reads.push_back(reinterpret_cast<std::uintptr_t>(buf) % buffer_line);
    return memory_read(&p.src, buf, size);
}

bool placed_write(void* ctx, const unsigned char* buf, std::size_t size)
{
    auto& p = *static_cast<Placed*>(ctx);
    p.writes.push_back(reinterpret_cast<std::uintptr_t>(buf) % buffer_line);
    return memory_write(&p.sink, buf, size);
}

// Every read lands on a 64-byte line, whatever the bytes kept from the last
// one (lines of every length, CRs dropped, short reads), and every block is
// written from one.
TEST(TextStreams, ReadsAndWritesStartOnCacheLines)
{
    std::string source;
    for (std::size_t i = 0; source.size() < 300'000; ++i)
        source += " " + std::string(i % 150, "ab\"\r"[i % 4]) + "\n";
    for (std::vector<std::size_t> pieces : {std::vector<std::size_t>{}, {1'000, 7, 4'096}, {65'535}}) {
        Placed placed;
        placed.src.data = source;
        placed.src.pieces = pieces;
        auto in = std::make_unique<Input>();
        input_init(*in, placed_read, &placed);
        auto out = std::make_unique<Output>();
        output_init(*out, placed_write, &placed, Flush::blocks);
        MemorySink msg_sink;
        const auto msgs = memory_output(msg_sink, Flush::blocks);
        ConversionState state;
        convert_stream(*in, *out, *msgs, state);
        ASSERT_TRUE(output_flush(*out));
        EXPECT_EQ(placed.sink.bytes, convert(source, pieces).out);
        EXPECT_GT(placed.reads.size(), 4u);
        EXPECT_GT(placed.writes.size(), 100u);
        EXPECT_EQ(std::count(placed.reads.begin(), placed.reads.end(), 0), placed.reads.size());
        EXPECT_EQ(std::count(placed.writes.begin(), placed.writes.end(), 0), placed.writes.size());
    }
}

TEST(TextStreams, ReadingDropsCrAndStopsAtCtrlZ)
{
    for (std::vector<std::size_t> pieces : {std::vector<std::size_t>{}, {1}, {2}, {3}}) {
        MemorySource src;
        src.data = "a\r\r\nb\rc\r\x1A" "d\n";
        src.pieces = pieces;
        src.fail_at_end = true;  // a read after the 0x1A would fail
        bool failed = true;
        EXPECT_EQ(read_cleaned(src, failed), "a\nbc");
        EXPECT_FALSE(failed) << "read on past the 0x1A";
    }
}

// The shared scans, vector or plain: a wanted byte at every offset of every
// length up to past four vectors is found, and nothing before it.
TEST(Scans, FindTheFirstWantedByteAtEveryOffset)
{
    for (std::size_t n = 0; n <= 80; ++n) {
        const std::string hay(n, 'x');
        const auto* b = reinterpret_cast<const unsigned char*>(hay.data());
        EXPECT_EQ(find_byte(b, b + n, '\n'), b + n);
        EXPECT_EQ(find_either(b, b + n, '\r', 0x1A), b + n);
        for (std::size_t at = 0; at < n; ++at) {
            std::string s = hay;
            s[at] = '\n';
            if (at + 3 < n)
                s[at + 3] = '\n';
            const auto* p = reinterpret_cast<const unsigned char*>(s.data());
            ASSERT_EQ(find_byte(p, p + n, '\n') - p, static_cast<long>(at)) << n << " " << at;
            for (unsigned char c : {'\r', '\x1a'}) {
                s[at] = static_cast<char>(c);
                ASSERT_EQ(find_either(p, p + n, '\r', 0x1A) - p, static_cast<long>(at)) << n << " " << at;
            }
        }
    }
}

// CR bytes squeezed out of a block at every spacing, with and without the vector
// moves, and the block cut at a 0x1A; compared with the plain definition.
TEST(TextStreams, CrBytesAtEverySpacing)
{
    // Long runs first, while few CR bytes have been dropped: the moves then
    // overlap the bytes still to be read.
    std::string source;
    for (std::size_t run = 40; run-- > 0;)
        for (int i = 0; i < 20; ++i)
            source += std::string(run, static_cast<char>('a' + i)) + "\r";
    for (std::size_t cut : {source.size(), source.size() / 2, std::size_t{1000}, std::size_t{17}}) {
        std::string with_sub = source;
        if (cut < source.size())
            with_sub[cut] = '\x1a';
        std::string expected;
        for (std::size_t i = 0; i < cut; ++i)
            if (source[i] != '\r')
                expected += source[i];
        MemorySource src;
        src.data = with_sub;
        bool failed = true;
        EXPECT_TRUE(same_bytes(read_cleaned(src, failed), expected)) << "cut at " << cut;
        EXPECT_FALSE(failed);
    }
}

// Whole read blocks of nothing but CR bytes clean to nothing; the input goes on.
TEST(TextStreams, ReadBlocksOfOnlyCrBytes)
{
    const std::string source = " a \"x\r\n" + std::string(140'000, '\r') + " \"b\n";
    for (std::vector<std::size_t> pieces : {std::vector<std::size_t>{}, {input_block}, {70'000}}) {
        const Converted got = convert(source, pieces);
        EXPECT_EQ(got.out, "a ``x\r\n``b\r\n");
        EXPECT_EQ(got.messages, "");
    }
}

// The read-boundary tests lean on the memory source cutting reads as asked.
TEST(TextStreams, MemorySourceCutsReadsAsAsked)
{
    unsigned char buf[64];
    MemorySource src;
    src.data = "abcdefghij";
    src.pieces = {1, 3, 2};
    std::vector<long> sizes;
    for (long got; (got = memory_read(&src, buf, sizeof buf)) > 0;)
        sizes.push_back(got);
    EXPECT_EQ(sizes, (std::vector<long>{1, 3, 2, 1, 3}));
    EXPECT_EQ(memory_read(&src, buf, sizeof buf), 0);

    MemorySource whole;
    whole.data = "abcdefghij";
    whole.fail_at_end = true;
    EXPECT_EQ(memory_read(&whole, buf, 4), 4) << "a read larger than asked";
    EXPECT_EQ(memory_read(&whole, buf, sizeof buf), 6);
    EXPECT_EQ(memory_read(&whole, buf, sizeof buf), -1);

    // A piece of 0 bytes is read as 1: a read of none would be the end.
    MemorySource zero;
    zero.data = "abcd";
    zero.pieces = {0, 2};
    sizes.clear();
    for (long got; (got = memory_read(&zero, buf, sizeof buf)) > 0;)
        sizes.push_back(got);
    EXPECT_EQ(sizes, (std::vector<long>{1, 2, 1}));
}

// The write-failure tests lean on the sink taking exactly fail_after bytes.
TEST(TextStreams, MemorySinkTakesUpToItsLimit)
{
    const unsigned char bytes[4] = {'a', 'b', 'c', 'd'};
    MemorySink sink;
    sink.fail_after = 6;
    EXPECT_TRUE(memory_write(&sink, bytes, 4));
    EXPECT_FALSE(memory_write(&sink, bytes, 3)) << "took more than its limit";
    EXPECT_TRUE(memory_write(&sink, bytes, 2)) << "refused what its limit allows";
    EXPECT_FALSE(memory_write(&sink, bytes, 1));
    EXPECT_EQ(sink.bytes, "abcdab");
    EXPECT_EQ(sink.writes, (std::vector<std::size_t>{4, 2}));
}

TEST(TextStreams, WritingTurnsNewlinesIntoCrLf)
{
    MemorySink sink;
    const auto out = memory_output(sink, Flush::blocks);
    put_string(*out, "a\nb\n\nc");
    put_string(*out, std::string(600, '\n'));
    ASSERT_TRUE(output_flush(*out));
    EXPECT_EQ(sink.bytes, "a\r\nb\r\n\r\nc" + crlf(std::string(600, '\n')));
    EXPECT_EQ(sink.writes, (std::vector<std::size_t>{512, 512, 185}));
}

}  // namespace
