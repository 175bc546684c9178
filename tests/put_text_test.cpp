/*
 * Feeds short texts to put_text and compares the exact bytes that reach a memory sink, along with
 * the bold state left behind. Most tests go through one helper, which builds a new sink and
 * conversion state, calls put_text until the text is used up, flushes, and hands back the result.
 * The tests that need the consumed count or the sizes of the writes drive put_text themselves, in
 * the same order: convert, flush, then look at the sink. The tables cover what each byte becomes,
 * while the loops move newlines and specials across 16-byte steps and output block boundaries.
 */
#include "support.hpp"

#include "converter/internal.hpp"
#include "converter/translated_bytes.hpp"

#include <cstring>

#include <gtest/gtest.h>

namespace {

struct Translated {
    std::string out;
    bool in_bold;
};

// The state starts fresh on every call, so bold carries over from an earlier text only when the
// caller passes it in. `next` stands for the byte after the whole text and matters when the text
// ends in a double quote.
Translated translate(std::string_view text, int next = end_of_text,
                     TextPlace place = TextPlace::body, bool in_bold = false)
{
    MemorySink sink;
    const auto out = memory_output(sink, Flush::blocks);
    ConversionState state;
    state.in_bold = in_bold;
    // put_text stops after each newline: take the text line by line (and an
    // empty text once, too).
    do {
        const std::size_t took = put_text(text, next, place, state, *out);
        // A count past the end would make remove_prefix undefined, and a count of zero with text
        // left would loop forever, so either one fails the test and ends the loop.
        if (took > text.size() || (took == 0 && !text.empty())) {
            ADD_FAILURE() << "put_text took " << took << " of " << text.size() << " bytes";
            break;
        }
        text.remove_prefix(took);
    } while (!text.empty());
    // In block mode the output holds bytes until a block fills, so a short text is not in the sink
    // before this flush.
    output_flush(*out);
    return {sink.bytes, state.in_bold};
}

struct Case {
    std::string_view text;
    std::string_view expected;
};

using namespace std::string_view_literals;

TEST(PutText, TranslatesEveryByte)
{
    // The row with a zero byte needs the sv suffix: a view made from a plain literal would end at
    // that zero, here leaving both sides empty.
    const Case cases[] = {
        {"", ""},
        {"\n", "\r\n"},
        {"#$%&_{}", "\\#\\$\\%\\&\\_\\{\\}"},
        {"<>|", "$<$$>$$|$"},
        {"\\", "$\\backslash$"},
        {"^", "\\verb+^+"},
        {"~", "\\~{\\ }"},
        {"*@![]'()-+=:;,.?/", "*@![]'()-+=:;,.?/"},
        {"Ab 09\tz", "Ab 09\tz"},
        {"\x00\x01\x7f\x80\xe9\xff"sv, "\x00\x01\x7f\x80\xe9\xff"sv},
        {"a\nb\n", "a\r\nb\r\n"},
        {"say \"hello\" now\n", "say ``hello'' now\r\n"},
        {"`bold`", "{\\bf bold}"},
        {"50% of $x_1$ {y} \\ z^2 ~ a<b>c|d # & e",
         "50\\% of \\$x\\_1\\$ \\{y\\} $\\backslash$ z\\verb+^+2 \\~{\\ } a$<$b$>$c$|$d \\# \\& e"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translate(c.text).out, c.expected) << "text: " << c.text;
}

// A double quote closes before the end, white space or punctuation, else opens.
TEST(PutText, QuoteLooksAtTheNextByte)
{
    // The byte after the quote only picks the quote's form and is then translated itself, so a
    // quote and a brace give ''\{ and a quote and a backquote give '' followed by an opened bold.
    const Case closing[] = {
        {"\"", "''"},     {"\" ", "'' "},   {"\"\t", "''\t"}, {"\"\n", "''\r\n"},
        {"\"\v", "''\v"}, {"\"\f", "''\f"}, {"\".", "''."},   {"\"(", "''("},
        {"\"!", "''!"},   {"\"/", "''/"},   {"\":", "'':"},   {"\"@", "''@"},
        {"\"[", "''["},   {"\"'", "'''"},   {"\"{", "''\\{"}, {"\"~", "''\\~{\\ }"},
        {"\"\\", "''$\\backslash$"},      {"\"`", "''{\\bf "},
        {"\"\r", "''\r"},
    };
    for (const Case& c : closing)
        EXPECT_EQ(translate(c.text).out, c.expected) << "text: " << c.text;

    // 0x08 and 0x0e sit just outside the white space range 0x09 to 0x0d, and 0x7f upwards must not
    // count as punctuation.
    const Case opening[] = {
        {"\"a", "``a"},   {"\"z", "``z"},   {"\"A", "``A"},   {"\"Z", "``Z"},
        {"\"0", "``0"},   {"\"9", "``9"},   {"\"\x08", "``\x08"}, {"\"\x0e", "``\x0e"},
        {"\"\x00"sv, "``\x00"sv},           {"\"\x01", "``\x01"},
        {"\"\x1f", "``\x1f"}, {"\"\x7f", "``\x7f"}, {"\"\x80", "``\x80"},
        {"\"\xe9", "``\xe9"}, {"\"\xff", "``\xff"},
    };
    for (const Case& c : opening)
        EXPECT_EQ(translate(c.text).out, c.expected) << "text: " << c.text;

    // The first quote sees another quote, which is punctuation, and closes; the second sees a
    // letter and opens.
    EXPECT_EQ(translate("\"\"a").out, "''``a");
}

TEST(PutText, QuoteAtTheEndOfAPieceSeesTheByteAfterIt)
{
    EXPECT_EQ(translate("x\"", 'a').out, "x``");
    // A zero byte is a real byte and opens the quote, so it must stay distinct from end_of_text,
    // which closes it.
    EXPECT_EQ(translate("x\"", '\x00').out, "x``");
    EXPECT_EQ(translate("x\"", 0xE9).out, "x``");
    EXPECT_EQ(translate("x\"", ' ').out, "x''");
    EXPECT_EQ(translate("x\"", '\n').out, "x''");
    EXPECT_EQ(translate("x\"", '"').out, "x''");
    EXPECT_EQ(translate("x\"", end_of_text).out, "x''");
}

TEST(PutText, BackquotesToggleBoldAcrossCalls)
{
    Translated opened = translate("a `b");
    EXPECT_EQ(opened.out, "a {\\bf b");
    EXPECT_TRUE(opened.in_bold);
    Translated closed = translate("c` d", end_of_text, TextPlace::body, true);
    EXPECT_EQ(closed.out, "c} d");
    EXPECT_FALSE(closed.in_bold);
    // Three backquotes open, close and open again, so an odd count leaves bold on.
    EXPECT_TRUE(translate("```").in_bold);
    EXPECT_EQ(translate("```").out, "{\\bf }{\\bf ");
}

// The scan that finds specials finds the line's end too: put_text stops after the
// first newline, short of it or past 16 bytes, and a heading leaves it out.
TEST(PutText, StopsAfterTheFirstNewline)
{
    // 15, 16 and 17 put the newline in the last place of a 16-byte step, the first of the next and
    // one past that. The quote and second newline after it would show up in the output if the scan
    // ran on.
    for (std::size_t before : {0, 2, 15, 16, 17, 40}) {
        const std::string text = std::string(before, 'a') + "\n\"b\nc";
        for (TextPlace place : {TextPlace::body, TextPlace::heading}) {
            MemorySink sink;
            const auto out = memory_output(sink, Flush::blocks);
            ConversionState state;
            // The newline counts as consumed even in a heading, where nothing is written for it.
            EXPECT_EQ(put_text(text, end_of_text, place, state, *out), before + 1);
            output_flush(*out);
            EXPECT_EQ(sink.bytes, std::string(before, 'a') + (place == TextPlace::body ? "\r\n" : ""))
                << before << " bytes before the newline";
        }
    }
    EXPECT_EQ(translate("no newline \"").out, "no newline ''");
}

TEST(PutText, CaretInAHeadingAvoidsVerb)
{
    EXPECT_EQ(translate("x^2", end_of_text, TextPlace::heading).out, "x{\\tt\\char`\\^}2");
    EXPECT_EQ(translate("x^2", end_of_text, TextPlace::body).out, "x\\verb+^+2");
}

#if defined(LINETEX_VECTOR_SCAN)
// Each way of finding specials 16 at a time finds every byte of text_specials and
// nothing else, at every lane: the program picks one by the processor it runs on.
TEST(PutText, VectorClassifiersAgreeWithTheTable)
{
    struct Finder {
        const char* name;
        unsigned (*first_special)(Bytes16);
        // Checked before the function is called, since running instructions the processor lacks
        // would kill the test program.
        bool usable;
    };
#if defined(__SSE2__)
    __builtin_cpu_init();
    const Finder finders[] = {{"SSE2 ranges", first_special_ranges, true},
                              {"SSSE3 nibbles", first_special_nibbles,
                               __builtin_cpu_supports("ssse3") != 0}};
#else
    const Finder finders[] = {{"NEON nibbles", first_special_nibbles, true}};
#endif
    for (const auto& [name, first_special, usable] : finders) {
        if (!usable)
            continue;
        for (unsigned b = 0; b < 256; ++b) {
            for (unsigned lane = 0; lane < 16; ++lane) {
                unsigned char chunk[16];
                // The filler must not be a special itself, or lane 0 would be reported for a byte
                // placed further on. A special in lane 5 must give 5, and a plain byte 16, meaning
                // none found.
                std::memset(chunk, 'x', sizeof chunk);
                chunk[lane] = static_cast<unsigned char>(b);
                ASSERT_EQ(first_special(load16(chunk)), is_special[b] ? lane : 16u)
                    << name << ": byte " << b << " in lane " << lane;
            }
        }
    }
}
#endif

// Long runs go through the bulk path; a special at every offset of a 16-byte
// stretch must be found, and nothing around it lost.
TEST(PutText, SpecialsAtEveryOffsetOfABulkRun)
{
    for (std::size_t len = 0; len < 40; ++len) {
        // `at` equal to `len` is the run with no special in it.
        for (std::size_t at = 0; at <= len; ++at) {
            std::string text(len, 'x');
            std::string expected(len, 'x');
            if (at < len) {
                text[at] = '&';
                expected.replace(at, 1, "\\&");
            }
            ASSERT_EQ(translate(text).out, expected) << "length " << len << " at " << at;
        }
    }
}

// Where a vector store meets the end of a 512-byte block, the block still holds
// exactly 512 bytes and what ran past it opens the next one.
TEST(PutText, RunsAcrossOutputBlocks)
{
    // With 511 bytes before it, an ampersand's backslash is the last byte of the first block and
    // the ampersand itself opens the second.
    for (std::size_t before = 470; before < 530; ++before) {
        for (std::string_view special : {"&", "\"\"", "\n", "~"}) {
            std::string text(before, 'x');
            text += special;
            text += std::string(40, 'y') + "&&&&&&&&&&&&&&&&&&" + std::string(1100, 'z');
            std::string expected(before, 'x');
            expected += special == "&" ? "\\&" : special == "\n" ? "\r\n" : special == "~" ? "\\~{\\ }" : "''``";
            expected += std::string(40, 'y');
            for (int i = 0; i < 18; ++i)
                expected += "\\&";
            expected += std::string(1100, 'z');

            MemorySink sink;
            const auto out = memory_output(sink, Flush::blocks);
            ConversionState state;
            // With the newline as the special, one call ends just after it and the next continues
            // in the same partly filled block.
            for (std::string_view rest = text; !rest.empty();)
                rest.remove_prefix(put_text(rest, end_of_text, TextPlace::body, state, *out));
            ASSERT_TRUE(output_flush(*out));
            ASSERT_EQ(sink.bytes, expected) << before << " bytes before " << special;
            // The last write is left out because the flush sends whatever remains: 470 bytes and
            // "&" give 1648 bytes in all, written as 512, 512, 512 and 112.
            for (std::size_t i = 0; i + 1 < sink.writes.size(); ++i)
                ASSERT_EQ(sink.writes[i], output_block) << "write " << i;
        }
    }
}

}  // namespace
