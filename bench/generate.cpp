// Writes a deterministic, realistic linetex source of about the given size.
//
//   generate BYTES [lf|crlf|single] > doc.txt
//
// lf and crlf: a document of running text (40 to 120 bytes a line, with quotes,
// bold and LaTeX specials), headings, verbatim blocks, tables and comments.
// single: one text line of BYTES bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: generate BYTES [lf|crlf|single]\n");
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
