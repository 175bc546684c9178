// A read that fails mid-input: every line read before it is converted, and of the
// line being read only what its bytes already decide is written. The output is
// always a beginning of what the complete input gives, and nothing is closed.
#include "support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct Failed {
    std::string out;
    std::string messages;
    bool read_failed;
};

// Converts `read`, whose next read after its last byte fails.
Failed convert_failing(std::string_view read, std::vector<std::size_t> pieces)
{
    MemorySource src;
    src.data = read;
    src.pieces = std::move(pieces);
    src.fail_at_end = true;
    MemorySink out_sink, msg_sink;
    const Outcome run = run_conversion(src, out_sink, msg_sink);
    return {out_sink.bytes, msg_sink.bytes, run.read_failed};
}

struct Cut {
    std::string_view name;
    std::string read;      // the bytes read before the failure
    std::string_view rest;  // bytes the failure kept from being read
    std::string want;      // the whole output, CR LF line ends
};

TEST(ReadError, OutputIsWhatTheBytesReadDecide)
{
    const std::string block_line = " " + std::string(input_block - 6, 'x') + "\n";
    const std::string block_text = std::string(input_block - 6, 'x') + "\r\n";
    const std::string table_open = "\r\n\\begin{center}\r\n\\begin{tabular}{|ccl|} \\hline\r\n";
    const Cut cuts[] = {
        {"a quote held at the end of a read block", block_line + " ab\"", "cd\"\n",
         block_text + "ab"},
        {"a quote held, then a space", " ab\" ", "cd\n", "ab'' "},
        {"a quote, then the held letter", " ab\"c", "d\n", "ab``c"},
        {"a heading cut in its text", block_line + "3 Ti", "tle\n",
         block_text + "\\subsection{Ti"},
        {"a heading cut in its number", "12", "345 heading\n", ""},
        {"a heading cut after its number", "3", " Options\n", ""},
        {"a heading cut after the blanks", "3 \t", "Options\n", "\\subsection{"},
        {"a heading cut after a lower-case first letter", "4 o", "ptions\n",
         "\\subsubsection{O"},
        {"a heading cut with bold open", "2 `Bold", " head`\n", "\\section{{\\bf Bold"},
        {"a heading whose line was complete", "3 T\n", " more\n", "\\subsection{T}\r\n"},
        {"a verbatim line cut", "  code", " more\n", "\\begin{verbatim}\r\n code"},
        {"a table row cut", "@\n# a & b", " & c \\\\\n@\n", table_open + " a & b"},
        {"a space whose second byte is unknown", "  v\n ", " w\n",
         "\\begin{verbatim}\r\n v\r\n"},
        {"complete lines, a verbatim block left open", "  v\n", "  w\n",
         "\\begin{verbatim}\r\n v\r\n"},
        {"complete lines, a table left open", "@\n", "# r\n@\n", table_open},
        {"complete lines, bold left open", " `b\n", " c`\n", "{\\bf b\r\n"},
        {"a text line ending in a quote", " say \"", "hi\"\n", "say "},
        // Two bytes in all: the look-ahead for a byte order mark, then a heading's
        // or a text line's look-ahead, meet the failure.
        {"a space and a NUL", " \0"s, "y\n", "\0"s},
        {"a space and a letter", " x", "y\n", "x"},
        {"a digit and a NUL", "1\0"s, " y\n", "\\section{\0"s},
        {"a digit and a letter", "1x", "y\n", "\\section{X"},
    };
    for (const Cut& c : cuts) {
        const Converted whole = convert(c.read + std::string(c.rest));
        ASSERT_EQ(whole.out.substr(0, c.want.size()), c.want)
            << c.name << ": the expectation is no beginning of the whole output";
        for (std::vector<std::size_t> pieces :
             {std::vector<std::size_t>{}, {1}, {2}, {3}, {5, 1}}) {
            const Failed got = convert_failing(c.read, pieces);
            EXPECT_TRUE(got.read_failed) << c.name;
            EXPECT_TRUE(same_bytes(got.out, c.want)) << c.name << ", first piece "
                                                     << (pieces.empty() ? 0 : pieces[0]);
            EXPECT_EQ(got.messages, "") << c.name;
        }
    }
}

// Whether the first bytes are a byte order mark is only known once three are read.
TEST(ReadError, AByteOrderMarkCutShortIsNoControlCode)
{
    for (std::string_view read : {"\xEF"sv, "\xEF\xBB"sv}) {
        const Failed got = convert_failing(read, {1});
        EXPECT_TRUE(got.read_failed);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.messages, "") << "a mark cut short was reported as a control code";
    }
    // Bytes that can't begin the mark are a line like any other.
    const Failed other = convert_failing("\xEFx", {1});
    EXPECT_EQ(other.messages, "unknown control code '\xEF' in column 1\r\n");
}

}  // namespace
