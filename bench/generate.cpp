// Writes a deterministic linetex source of about the given size.
//
//   generate BYTES [KIND] > doc.txt
//
// Kinds:
//   lf, crlf     a realistic document of running text (40 to 120 bytes a line,
//                with quotes, bold and LaTeX specials), headings, verbatim blocks,
//                tables and comments; crlf with CR LF line ends
//   single       one text line of BYTES bytes
//   lone-cr      text lines with a CR after every word, none before a line end
//   headings     one-byte heading lines: "1"
//   quotes       text lines of double quotes only
//   backquotes   text lines of backquote pairs only
//   empty        empty lines
//   specials     text lines of LaTeX specials only: &#$%_{}~^<>\|
//   every-N      text lines of 80 bytes with a special every N bytes (any of them,
//                double quotes and backquotes included) among letters and blanks
//   quote-blank  text lines of 80 bytes: a double quote after every blank
//   quoted-words text lines of words each in double quotes
//   bold-words   text lines of 10 to 40 bytes, every other word bold
//   short-mixed  text lines of 10 to 40 bytes of words, quotes, bold and specials
//   code-lines   a text line and a one-line verbatim block in turn, as a manual
//                of commands has them: each verbatim line opens a block, the text
//                line after it closes it
//   crlf-N       text lines of N bytes (the control code included), CR LF ends
//   table-N      one table of rows of N bytes (the "#" included)
//   errors       lines that start with no control code (a wrong file as input):
//                each one gives a message
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::uint64_t state = 0x9E3779B97F4A7C15u;

std::uint32_t next(std::uint32_t bound)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state % bound);
}

const char* const words[] = {
    "the", "tide", "table", "prints", "high", "and", "low", "water", "for", "each", "day",
    "station", "file", "reads", "harbour", "constants", "amplitude", "phase", "datum",
    "chart", "height", "metres", "option", "value", "line", "output", "format", "time",
    "local", "rounded", "nearest", "minute", "program", "source", "manual", "section",
    "example", "version", "feature", "default", "spreadsheet", "comma", "separated"};
const char* const specials[] = {"50%", "$5", "a_b", "{x}", "R&D", "#1", "x<y", "y>z",
                                "a|b", "C:\\DIR", "2^10", "~user"};

void text_line(std::string& line)
{
    std::size_t target = 40 + next(81);
    line.assign(1, ' ');
    bool quoted = false, bold = false;
    while (line.size() < target) {
        std::uint32_t r = next(100);
        if (line.size() > 1)
            line += ' ';
        if (r < 6 && !quoted) {
            line += '"';
            quoted = true;
        } else if (r < 9 && !bold) {
            line += '`';
            bold = true;
        }
        line += r < 12 && r >= 9 ? specials[next(sizeof specials / sizeof *specials)]
                                 : words[next(sizeof words / sizeof *words)];
        if (quoted && next(3) == 0) {
            line += '"';
            quoted = false;
        }
        if (bold && next(3) == 0) {
            line += '`';
            bold = false;
        }
    }
    if (quoted)
        line += '"';
    if (bold)
        line += '`';
    line += next(4) == 0 ? "." : ",";
}

// Text of exactly n bytes: words and blanks, cut where n ends.
std::string words_of(std::size_t n)
{
    std::string s;
    while (s.size() < n) {
        if (!s.empty())
            s += ' ';
        s += words[next(sizeof words / sizeof *words)];
    }
    s.resize(n);
    return s;
}

// Text lines of 10 to 40 bytes, as code-heavy prose has them: words, every
// other one bold or (with `mixed`) a word with a special, quoted or bold.
void short_line(std::string& line, bool mixed)
{
    const std::size_t target = 10 + next(31);
    line.assign(1, ' ');
    for (unsigned i = 0; line.size() < target; ++i) {
        if (line.size() > 1)
            line += ' ';
        const char* word = words[next(sizeof words / sizeof *words)];
        const std::uint32_t r = mixed ? next(4) : i % 2;
        if (r == 1)
            line.append(1, '`').append(word).append(1, '`');
        else if (r == 2)
            line.append(1, '"').append(word).append(1, '"');
        else if (r == 3)
            line += specials[next(sizeof specials / sizeof *specials)];
        else
            line += word;
    }
}

// The next line of a kind made of one sort of line, without its line end; false
// when `kind` names none of them.
bool kind_line(std::string_view kind, std::string& line)
{
    auto sized = [&](std::string_view prefix) -> long {
        if (kind.substr(0, prefix.size()) != prefix)
            return -1;
        return std::atol(std::string(kind.substr(prefix.size())).c_str());
    };
    if (kind == "lone-cr") {
        text_line(line);
        std::string with;
        for (char c : line) {
            with += c;
            if (c == ' ' && with.size() > 1)
                with += '\r';
        }
        line = with;
    } else if (kind == "headings") {
        line.assign(1, '1');
    } else if (kind == "quotes") {
        line.assign(1, ' ').append(80, '"');
    } else if (kind == "backquotes") {
        line.assign(1, ' ').append(80, '`');
    } else if (kind == "empty") {
        line.clear();
    } else if (kind == "specials") {
        static const std::string_view cycle = "&#$%_{}~^<>\\|";
        line.assign(1, ' ');
        for (std::size_t i = 0; i < 80; ++i)
            line += cycle[(i + next(3)) % cycle.size()];
    } else if (long n = sized("every-"); n > 0) {
        static const std::string_view any = "\"#$%&<>\\^_`{|}~";
        static const std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
        line.assign(1, ' ');
        for (std::size_t i = 1; i <= 80; ++i)
            line += i % static_cast<std::size_t>(n) == 0 ? any[next(any.size())]
                    : i > 1 && next(6) == 0             ? ' '  // not a verbatim line
                                                        : letters[next(letters.size())];
        // Bold closed in every line, so that the document ends with none open.
        if (std::count(line.begin(), line.end(), '`') % 2 != 0)
            line += '`';
    } else if (kind == "quote-blank") {
        line.assign(" \"");
        for (int i = 1; i < 40; ++i)
            line += " \"";
    } else if (kind == "quoted-words") {
        line.assign(1, ' ');
        while (line.size() < 70) {
            if (line.size() > 1)
                line += ' ';
            line.append(1, '"').append(words[next(sizeof words / sizeof *words)]).append(1, '"');
        }
    } else if (kind == "bold-words") {
        short_line(line, false);
    } else if (kind == "short-mixed") {
        short_line(line, true);
    } else if (kind == "code-lines") {
        static bool code = false;
        code = !code;
        if (code)
            line.assign("  $ tidewatch --station \"")
                .append(words[next(sizeof words / sizeof *words)])
                .append("\" --days ")
                .append(std::to_string(1 + next(365)));
        else
            text_line(line);
    } else if (long n = sized("crlf-"); n > 0) {
        line.assign(1, ' ').append(words_of(static_cast<std::size_t>(n - 1)));
    } else if (long n = sized("table-"); n > 0) {
        line.assign(1, '#').append(words_of(static_cast<std::size_t>(n - 1)));
    } else if (kind == "errors") {
        text_line(line);
        line.erase(0, 1);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: generate BYTES [KIND]\n");
        return 2;
    }
    const std::uint64_t size = std::strtoull(argv[1], nullptr, 10);
    const char* variant = argc > 2 ? argv[2] : "lf";
    const bool crlf = std::strcmp(variant, "crlf") == 0;
    const char* eol = crlf ? "\r\n" : "\n";
    std::string out, line;

    if (std::strcmp(variant, "single") == 0) {
        std::uint64_t flushed = 0;
        out = " ";
        while (flushed + out.size() + 1 < size) {
            text_line(line);
            out.append(line, 1, std::string::npos);
            out += ' ';
            if (out.size() > (1u << 20)) {
                flushed += out.size();
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }

    std::uint64_t written = 0;
    if (std::strcmp(variant, "lf") != 0 && !crlf) {
        if (!kind_line(variant, line)) {
            std::fprintf(stderr, "generate: no kind %s\n", variant);
            return 2;
        }
        const bool table = std::strncmp(variant, "table-", 6) == 0;
        const char* end = std::strncmp(variant, "crlf-", 5) == 0 ? "\r\n" : "\n";
        if (table)
            out = "@\n";
        while (written + out.size() < size) {
            kind_line(variant, line);
            out += line;
            out += end;
            if (out.size() > (1u << 20)) {
                written += out.size();
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
        if (table)
            out += "@\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    int heading = 0;
    auto emit = [&](const std::string& s) {
        out += s;
        out += eol;
    };
    while (written < size) {
        std::uint32_t r = next(1000);
        if (r < 30) {
            emit(std::to_string(1 + (heading++ % 5)) + " section " + words[next(40)] + " " +
                 words[next(40)]);
        } else if (r < 45) {
            for (std::uint32_t i = 0, n = 3 + next(6); i < n; ++i)
                emit("  $ tidewatch --station \"Port " + std::string(words[next(40)]) +
                     "\" --days " + std::to_string(next(366)));
            emit("");
        } else if (r < 52) {
            emit("@");
            emit("#\\bf Option & \\bf Argument & \\bf Meaning \\\\ \\hline");
            for (std::uint32_t i = 0, n = 3 + next(4); i < n; ++i)
                emit(std::string("#-") + static_cast<char>('a' + next(26)) + " & {\\it " +
                     words[next(40)] + "} & " + words[next(40)] + " " + words[next(40)] +
                     " \\\\");
            emit("@");
        } else if (r < 62) {
            emit("% a comment about the " + std::string(words[next(40)]));
        } else if (r < 120) {
            emit("");
        } else {
            text_line(line);
            emit(line);
        }
        if (out.size() > (1u << 20)) {
            written += out.size();
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
        if (written + out.size() >= size)
            break;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
