// With each kernel set the processor runs: output in blocks goes through the
// loop over buffered lines (16 and 64 bytes at a time, lines of one kind in one
// store, runs of specials); a terminal gets each line from handle_line alone. Both must give the same bytes for every source,
// however its reads are cut: the bytes the format defines a byte at a time
// (reference.hpp).
#include "kernel_sets.hpp"
#include "reference.hpp"
#include "support.hpp"

#include <random>

namespace {

// The source converted line by line and in blocks, for each way of cutting its
// reads, against the definitions. In blocks, the input buffer holds zeros or
// blanks past the bytes read: the loop looks at bytes past a window or a step,
// and a blank there must not make a line verbatim.
void expect_as_defined(std::string_view source, const std::vector<std::vector<std::size_t>>& cuts,
                       const std::string& what)
{
    const Reference want = reference_convert(source);
    struct Way {
        Flush mode;
        unsigned char stale;
    };
    for_each_kernel_set([&] {
        for (const auto [mode, stale] : {Way{Flush::lines, 0}, Way{Flush::blocks, 0}, Way{Flush::blocks, ' '}})
            for (const std::vector<std::size_t>& pieces : cuts) {
                const Converted got = convert_to(source, mode, pieces, stale);
                EXPECT_TRUE(same_bytes(got.out, want.out))
                    << what << (mode == Flush::lines ? ", line by line" : ", in blocks")
                    << (stale == ' ' ? " after blanks" : "")
                    << (pieces.empty() ? std::string() : ", first read " + std::to_string(pieces[0]));
                EXPECT_EQ(got.messages, want.messages) << what;
            }
    });
}

// A source with every kind of line in runs, short and long, and the bytes that
// the loop treats apart: specials of every kind alone and in runs, spaces where
// a line's kind is decided, lines longer than a read.
class SourceMaker {
public:
    explicit SourceMaker(std::uint32_t seed) : rng_(seed) {}

    std::string make(std::size_t size)
    {
        std::string s;
        while (s.size() < size)
            add_lines(s);
        if (pick(3) == 0)
            s.pop_back();  // the last line without its newline
        return s;
    }

private:
    std::mt19937 rng_;

    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

    // Running text: letters and spaces mostly, then every special, runs of one.
    void text(std::string& s, std::size_t len)
    {
        static constexpr std::string_view specials = "\"#$%&<>\\^_`{|}~";
        static constexpr std::string_view plain = "abcxyzABC019 .,;:!?'()-*+=@/\t\xE9\x01";
        while (len > 0) {
            const unsigned r = pick(20);
            std::size_t run = 1;
            char c;
            if (r < 14) {
                c = plain[pick(static_cast<unsigned>(plain.size()))];
            } else if (r < 18) {
                c = specials[pick(static_cast<unsigned>(specials.size()))];
            } else {
                c = "\"`&\\"[pick(4)];
                run = 1 + pick(40);
            }
            for (; run > 0 && len > 0; --run, --len)
                s += c;
        }
    }

    std::size_t length()
    {
        switch (pick(8)) {
        case 0: return 0;
        case 1: case 2: return pick(6);
        case 3: return 16 + pick(64);
        case 4: return pick(30) == 0 ? 70'000 + pick(70'000) : 200 + pick(300);
        default: return pick(120);
        }
    }

    void add_lines(std::string& s)
    {
        const unsigned n = 1 + pick(12);
        switch (pick(9)) {
        case 0: case 1: case 2:  // text lines
            for (unsigned i = 0; i < n; ++i) {
                s += ' ';
                // Its first byte may be a space (verbatim) only now and then.
                if (pick(10) == 0)
                    s += ' ';
                text(s, length());
                s += '\n';
            }
            break;
        case 3:  // verbatim lines
            for (unsigned i = 0; i < n; ++i) {
                s += "  ";
                text(s, length());
                s += '\n';
            }
            break;
        case 4:  // blank lines
            s.append(n * (1 + pick(20)), '\n');
            break;
        case 5:  // headings
            for (unsigned i = 0; i < n; ++i) {
                s += std::to_string(pick(10) == 0 ? 65'536 + pick(10) : pick(7));
                s.append(pick(3), " \t\v"[pick(3)]);
                if (pick(2) == 0)
                    s += static_cast<char>('a' + pick(26));
                text(s, pick(4) == 0 ? 0 : length());
                s += '\n';
            }
            break;
        case 6:  // a table, with lines it drops and lines with no control code
            s += "@\n";
            for (unsigned i = 0; i < 4 * n; ++i) {
                const unsigned r = pick(11);
                s += r < 7 ? "#" : r == 7 ? " " : r == 8 ? "\n" : r == 9 ? "1" : "x";
                text(s, length());
                s += '\n';
            }
            if (pick(8) != 0)
                s += "@\n";
            break;
        case 7:  // comments, and lines with no control code
            for (unsigned i = 0; i < n; ++i) {
                s += "%?x#"[pick(4)];
                text(s, pick(40));
                s += '\n';
            }
            break;
        default:  // lines of one special alone
            for (unsigned i = 0; i < n; ++i) {
                s += ' ';
                s.append(1 + pick(80), "\"`#\\^"[pick(5)]);
                s += '\n';
            }
            break;
        }
    }
};

}  // namespace

TEST(BufferedLines, SameBytesAsLineByLine)
{
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        const std::string source = SourceMaker(seed).make(400'000);
        const Reference want = reference_convert(source);
        for_each_kernel_set([&] {
            const Converted model = convert_to(source, Flush::lines, {});
            ASSERT_FALSE(model.out.empty());
            EXPECT_TRUE(same_bytes(model.out, want.out)) << "seed " << seed << ", line by line";
            EXPECT_EQ(model.messages, want.messages) << "seed " << seed;
            for (std::vector<std::size_t> pieces :
                 {std::vector<std::size_t>{}, {65'536}, {1'000, 7, 4'096}, {70}}) {
                const Converted got = convert_to(source, Flush::blocks, pieces);
                EXPECT_TRUE(same_bytes(got.out, model.out)) << "seed " << seed << ", first read "
                                                            << (pieces.empty() ? 0 : pieces[0]);
                EXPECT_EQ(got.messages, model.messages) << "seed " << seed;
                EXPECT_EQ(got.state.in_bold, model.state.in_bold) << "seed " << seed;
            }
        });
    }
}

// Each path of the loop, where it meets the next: sixteen bytes of short lines
// ending at a newline or a control code, quotes by the sixteen, a run of
// specials reaching past its 64 bytes, a text line ending one byte before the
// buffered bytes do, a window of dense specials followed by one with fewer (from
// none to more than enough to stay dense, at every place). The dense windows
// hold a special in every four bytes and two in every three: the sets put
// them a special at a time or every byte from the table by how many there are.
TEST(BufferedLines, WhereThePathsMeet)
{
    std::vector<std::string> denses;
    for (std::string_view each : {"a&aa", "a&&"}) {
        std::string dense = " ";
        while (dense.size() <= 64)
            dense += each;
        denses.push_back(dense);
    }
    std::vector<std::string> sources;
    for (std::size_t len = 0; len < 40; ++len) {
        std::string lines;
        while (lines.size() < 300)
            lines += " " + std::string(len, 'a') + "\n";
        sources.push_back(lines);
        std::string fewer(64 + len, 'b');
        for (std::size_t i = 0; i < len % 10; ++i)
            fewer[(len + 7 * i) % fewer.size()] = "\"`%\\"[i % 4];
        for (const std::string& dense : denses) {
            sources.push_back(dense + fewer + "\n" + lines);
            sources.push_back(dense + dense + fewer + "." + dense.substr(1) + "\n" + lines);
        }
        sources.push_back(" " + std::string(len, 'x') + std::string(len + 1, '"') + "x\n" + lines);
        sources.push_back(" " + std::string(len, 'x') + std::string(70 + len, '&') + "\n");
        sources.push_back("@\n" + std::string(20, '#') + lines + "#" + std::string(len, 'r') +
                          "\n@\n");
    }
    for (const std::string& source : sources)
        expect_as_defined(source, {{}, {17}, {66}, {67}}, testing::PrintToString(source.substr(0, 80)));
}

// Every kind of line after every other, in each group the lines before them
// leave open (none, a verbatim block, a table): where a line needs another group
// the loop closes and opens it and goes on. Each source whole, and its reads cut
// at every byte.
TEST(BufferedLines, EveryLineKindAfterEvery)
{
    const std::string_view lines[] = {"\n",   " t\n", " \n",  "  v\n", "  \n", "1 h\n", "1\n",
                                      "@\n",  "#r\n", "%c\n", "x\n",   " `b\n"};
    const std::string_view groups[] = {"", "  v\n", "@\n#r\n"};
    for (const std::string_view group : groups)
        for (const std::string_view first : lines)
            for (const std::string_view second : lines) {
                const std::string source =
                    std::string(group) + std::string(first) + std::string(second) + " after\n";
                std::vector<std::vector<std::size_t>> cuts = {{}};
                for (std::size_t at = 1; at < source.size(); ++at)
                    cuts.push_back({at, source.size()});
                expect_as_defined(source, cuts, testing::PrintToString(source));
            }
}

// What a probe stands in, and the line after it.
struct LineShape {
    std::string_view start;
    std::string next;
};

// Every special, quote, backquote, CR and 0x1A, and every line's end with each
// control code after it, at every offset from a line's start across the 16-, 32-
// and 64-byte steps, in each kind of line, and at every distance from the end of
// the input; then a source holding them all, its reads cut at every place.
TEST(BufferedLines, EveryByteAtEveryOffset)
{
    std::vector<std::string> probes;
    for (char c : std::string_view("\"#$%&<>\\^_`{|}~"))
        probes.emplace_back(1, c);
    for (std::string_view s : {"\"\"", "\"a", "\" ", "``", "`a`", "&&", "\r", "\r\n ", "\x1a", " \n "})
        probes.emplace_back(s);
    // Runs of specials that reach past a window.
    for (char c : std::string_view("\"&`\\~"))
        probes.emplace_back(70, c);
    for (std::string_view code : {"\n", " ", "  ", " \"", "1", "1 ", "@", "#", "%", "?", "x", "\t"})
        probes.push_back("\n" + std::string(code));

    const std::string more(70, 'c');
    const std::string text_after = " " + more + "\n";
    const LineShape shapes[] = {
        {" ", text_after},
        {"  ", "  " + more + "\n"},
        {"  v\n  ", "  " + more + "\n"},  // a verbatim line in an open block
        {"1 ", text_after},
        {"@\n#", "#" + more + "\n@\n"},
        {"%", text_after},
    };
    auto what = [](std::string_view shape, std::string_view probe, std::size_t at, std::size_t end) {
        return "probe " + testing::PrintToString(std::string(probe)) + " in " +
               testing::PrintToString(std::string(shape)) + " at " + std::to_string(at) +
               ", then " + std::to_string(end) + " bytes";
    };
    for (const LineShape& shape : shapes)
        for (const std::string& probe : probes) {
            // At every offset, with lines after it; the first read whole, or
            // ending just before the probe or in its first three bytes.
            for (std::size_t at = 0; at <= 140; ++at) {
                const std::string source = std::string(shape.start) + std::string(at, 'a') + probe +
                                           std::string(20, 'b') + "\n" + std::string(shape.next);
                const std::size_t to = shape.start.size() + at, all = source.size();
                expect_as_defined(source, {{}, {to, all}, {to + 1, all}, {to + 2, all}, {to + 3, all}},
                                  what(shape.start, probe, at, 20));
            }
            // At every distance from the input's end: the input ends in its line,
            // with or without a newline, or in a text line after it.
            for (std::size_t at : {0, 15, 31, 47, 63, 64, 100})
                for (std::size_t end = 0; end <= 80; ++end) {
                    const std::string line = std::string(shape.start) + std::string(at, 'a') + probe;
                    const std::string bytes(end, 'b');
                    for (const std::string& source :
                         {line + bytes, line + bytes + "\n", line + "\n" + text_after.substr(0, end)})
                        expect_as_defined(source, {{}}, what(shape.start, probe, at, end));
                }
        }

    std::string all;
    std::size_t at = 0;
    for (const LineShape& shape : shapes)
        for (const std::string& probe : probes) {
            if (probe == "\x1a")
                continue;  // it would end the input here
            all += std::string(shape.start) + std::string(at++ % 37, 'a') + probe + "b\n";
        }
    all += " \"`end\x1a not read\n";
    for (std::size_t first = 1; first <= all.size(); ++first)
        expect_as_defined(all, {{first, all.size()}}, "the probes together");
    for (std::size_t piece = 1; piece <= 70; ++piece)
        expect_as_defined(all, {{piece}}, "the probes together");
}
