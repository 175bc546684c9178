// Every special and markup character in every place it can stand, against the
// bytes it must give, written out here: the translation tables are held by what
// they produce, not only by the two paths agreeing. Each case runs line by line
// (a terminal) and through the loop over buffered lines (output in blocks), alone
// and among lines that make the loop's 16- and 64-byte steps take it, with each
// kernel set the processor runs.
#include "kernel_sets.hpp"
#include "support.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string_view source;
    std::string_view written;  // the LaTeX, a newline for each CR LF
};

// The lines a case stands among, and what they give: short text lines (taken
// sixteen bytes a step) after it, and a long one (64-byte windows) before and
// after it.
struct Context {
    std::string_view before, before_written, after, after_written;
};

const std::string long_text(100, 'z');
const std::string short_lines = [] {
    std::string s;
    for (int i = 0; i < 24; ++i)
        s += " ab\n";
    return s;
}();
const std::string short_written = [] {
    std::string s;
    for (int i = 0; i < 24; ++i)
        s += "ab\n";
    return s;
}();
const std::string long_line = " " + long_text + "\n";
const std::string long_written = long_text + "\n";

const Context contexts[] = {
    {"", "", "", ""},
    {"", "", short_lines, short_written},
    {long_line, long_written, long_line, long_written},
};

// Converts the case in each context, line by line and in blocks, with whole reads
// and with reads of one byte.
void check(std::string_view source, std::string_view written, std::string_view what)
{
    for (const Context& c : contexts) {
        // A case that ends without a newline stands last.
        if (!source.ends_with('\n') && !c.after.empty())
            continue;
        const std::string whole = std::string(c.before) + std::string(source) + std::string(c.after);
        const std::string want = crlf(std::string(c.before_written) + std::string(written) +
                                      std::string(c.after_written));
        for_each_kernel_set([&] {
            for (Flush mode : {Flush::lines, Flush::blocks})
                for (const std::vector<std::size_t>& pieces :
                     {std::vector<std::size_t>{}, std::vector<std::size_t>{1}}) {
                    const Converted got = convert_to(whole, mode, pieces);
                    EXPECT_TRUE(same_bytes(got.out, want))
                        << what << ": " << testing::PrintToString(whole)
                        << (mode == Flush::lines ? " line by line" : " in blocks")
                        << (pieces.empty() ? "" : ", one byte a read");
                    EXPECT_EQ(got.messages, "") << what;
                    EXPECT_FALSE(got.state.in_bold) << what;
                }
        });
    }
}

std::string replaced(std::string_view s, std::string_view by)
{
    std::string r;
    for (char c : s) {
        if (c == 'X')
            r += by;
        else
            r += c;
    }
    return r;
}

// Each special's translation in running text and in a heading's argument, which
// can't hold \verb.
struct Special {
    char c;
    std::string_view body, heading;
};

constexpr Special fixed_specials[] = {
    {'#', "\\#", "\\#"},
    {'$', "\\$", "\\$"},
    {'%', "\\%", "\\%"},
    {'&', "\\&", "\\&"},
    {'_', "\\_", "\\_"},
    {'{', "\\{", "\\{"},
    {'}', "\\}", "\\}"},
    {'<', "$<$", "$<$"},
    {'>', "$>$", "$>$"},
    {'|', "$|$", "$|$"},
    {'\\', "$\\backslash$", "$\\backslash$"},
    {'^', "\\verb+^+", "{\\tt\\char`\\^}"},
    {'~', "\\~{\\ }", "\\~{\\ }"},
};

enum class Form { body, heading, raw };

// Where a special stands: X in the source is the special, X in what is written
// its translation in that place (or the special itself where nothing is
// translated).
struct Place {
    std::string_view name, source, written;
    Form form;
};

constexpr Place places[] = {
    {"in a text line", " aXb\n", "aXb\n", Form::body},
    {"first in a text line", " Xb\n", "Xb\n", Form::body},
    {"at a text line's end", " aX\n", "aX\n", Form::body},
    {"at the input's end", " aX", "aX\n", Form::body},
    {"after a quote", " a\"X\n", "a''X\n", Form::body},
    {"before a quote", " X\"a\n", "X``a\n", Form::body},
    {"in a bold span", " `aXb`\n", "{\\bf aXb}\n", Form::body},
    {"first and last in a bold span", " `X`\n", "{\\bf X}\n", Form::body},
    {"in a run of nine", " aXXXXXXXXXb\n", "aXXXXXXXXXb\n", Form::body},
    {"in a heading", "1 aXb\n", "\\section{AXb}\n", Form::heading},
    {"a heading's first letter", "2 Xb\n", "\\section{Xb}\n", Form::heading},
    {"at a heading's end", "3 aX\n", "\\subsection{AX}\n", Form::heading},
    {"after a quote in a heading", "4 a\"X\n", "\\subsubsection{A''X}\n", Form::heading},
    {"in a bold span in a heading", "5 `aXb`\n", "\\paragraph{{\\bf aXb}}\n", Form::heading},
    {"in a run in a heading", "0 XXXXXXXXX\n", "\\paragraph{XXXXXXXXX}\n", Form::heading},
    {"in a verbatim line", "  aXb\n", "\\begin{verbatim}\n aXb\n\\end{verbatim}\n", Form::raw},
    {"in a table row", "@\n#aXb\n@\n",
     "\n\\begin{center}\n\\begin{tabular}{|ccl|} \\hline\naXb\n\\hline\n\\end{tabular}\n\\end{center}\n",
     Form::raw},
};

TEST(EveryPlace, FixedSpecials)
{
    for (const Special& s : fixed_specials)
        for (const Place& place : places) {
            const std::string_view form = place.form == Form::body      ? s.body
                                          : place.form == Form::heading ? s.heading
                                                                        : std::string_view(&s.c, 1);
            check(replaced(place.source, {&s.c, 1}), replaced(place.written, form),
                  std::string(1, s.c) + " " + std::string(place.name));
        }
}

// A double quote's form comes from the byte after it, a backquote's from the bold
// it opens or closes; a heading closes the bold its own backquotes leave open.
TEST(EveryPlace, QuotesAndBackquotes)
{
    const Case cases[] = {
        {" a\"b\n", "a``b\n"},
        {" \"a\n", "``a\n"},
        {" a\"\n", "a''\n"},
        {" a\"", "a''\n"},
        {" a\" b\n", "a'' b\n"},
        {" a\"\tb\n", "a''\tb\n"},
        {" a\".\n", "a''.\n"},
        {" a\"9\n", "a``9\n"},
        {" a\"\xE9\n", "a``\xE9\n"},
        {" \"\"a\n", "''``a\n"},
        {" \"`a`\n", "''{\\bf a}\n"},
        {" `\"a\"`\n", "{\\bf ``a''}\n"},
        {" a`b`c\n", "a{\\bf b}c\n"},
        {" a`\n b`\n", "a{\\bf \nb}\n"},
        {" ``\n", "{\\bf }\n"},
        {" `a\n\n  v\n b`\n", "{\\bf a\n\n\\begin{verbatim}\n v\n\\end{verbatim}\nb}\n"},
        {"1 \"a\"\n", "\\section{``a''}\n"},
        {"1 a\"\n", "\\section{A''}\n"},
        {"1 a`b\n", "\\section{A{\\bf b}}\n"},
        {"1 `b`\n", "\\section{{\\bf b}}\n"},
        {"1 `a\n", "\\section{{\\bf a}}\n"},
        {"3 a`b`c`\n", "\\subsection{A{\\bf b}c{\\bf }}\n"},
        {" `a\n1 b\n c`\n", "{\\bf a\n\\section{B}\nc}\n"},
        {" `a\n1 b`c\n d\n", "{\\bf a\n\\section{B}c}\nd\n"},
        {" `a\n1 b`c`\n d`\n", "{\\bf a\n\\section{B}c{\\bf }}\nd{\\bf \n"},
    };
    for (const auto& [source, written] : cases) {
        // The last case leaves bold open on purpose: closed by a line after it.
        if (std::string_view(written).ends_with("{\\bf \n"))
            check(std::string(source) + " `\n", std::string(written) + "}\n", "bold");
        else
            check(source, written, "quotes");
    }
}

// A heading's first letter is made a capital, a lower-case ASCII letter only.
TEST(EveryPlace, HeadingFirstLetter)
{
    const Case cases[] = {
        {"1 a\n", "\\section{A}\n"},
        {"1 z\n", "\\section{Z}\n"},
        {"1 ab\n", "\\section{Ab}\n"},
        {"1 A\n", "\\section{A}\n"},
        {"1 @\n", "\\section{@}\n"},
        {"1 [\n", "\\section{[}\n"},
        {"1 0\n", "\\section{0}\n"},
        {"1 \xE9t\xE9\n", "\\section{\xE9t\xE9}\n"},
        {"1 \t\v a\n", "\\section{A}\n"},
        {"1a\n", "\\section{A}\n"},
        {"1\n", "\\section{}\n"},
        {"1 \n", "\\section{}\n"},
    };
    for (const auto& [source, written] : cases)
        check(source, written, "first letter");
}

}  // namespace
