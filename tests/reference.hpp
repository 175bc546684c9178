// The format a byte at a time, as the README defines it, for the tests to hold the
// converter's fast paths to: no vectors, no tables shared with the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Reference {
    std::string out;       // the LaTeX bytes, CR LF line ends
    std::string messages;  // what goes to the message stream
};

namespace reference_detail {

inline bool blank(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }
inline bool punctuation(unsigned char c)
{
    return std::string_view("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

struct Run {
    Reference r;
    bool verbatim = false, table = false, bold = false;

    void newline() { r.out += "\r\n"; }
    void close_verbatim()
    {
        if (verbatim)
            r.out += "\\end{verbatim}\r\n";
        verbatim = false;
    }

    // Running text without its newline; returns whether it held a backquote.
    bool text(std::string_view t, bool heading)
    {
        bool backquote = false;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const auto c = static_cast<unsigned char>(t[i]);
            switch (c) {
            case '#': case '$': case '%': case '&': case '_': case '{': case '}':
                r.out += '\\';
                r.out += static_cast<char>(c);
                break;
            case '<': case '>': case '|':
                r.out += '$';
                r.out += static_cast<char>(c);
                r.out += '$';
                break;
            case '\\': r.out += "$\\backslash$"; break;
            case '^': r.out += heading ? "{\\tt\\char`\\^}" : "\\verb+^+"; break;
            case '~': r.out += "\\~{\\ }"; break;
            case '"': {
                // The end of the text is the line's newline or the input's end.
                const bool closes = i + 1 == t.size() || blank(static_cast<unsigned char>(t[i + 1])) ||
                                    punctuation(static_cast<unsigned char>(t[i + 1]));
                r.out += closes ? "''" : "``";
                break;
            }
            case '`':
                r.out += bold ? "}" : "{\\bf ";
                bold = !bold;
                backquote = true;
                break;
            default: r.out += static_cast<char>(c);
            }
        }
        return backquote;
    }

    void heading(std::string_view line)
    {
        std::uint16_t level = 0;
        std::size_t i = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
            level = static_cast<std::uint16_t>(level * 10 + (line[i] - '0'));
        while (i < line.size() && blank(static_cast<unsigned char>(line[i])))
            ++i;
        switch (static_cast<std::int16_t>(level)) {
        case 1: case 2: r.out += "\\section{"; break;
        case 3: r.out += "\\subsection{"; break;
        case 4: r.out += "\\subsubsection{"; break;
        default: r.out += "\\paragraph{"; break;
        }
        if (i < line.size() && line[i] >= 'a' && line[i] <= 'z')
            r.out += static_cast<char>(line[i++] - 'a' + 'A');
        if (text(line.substr(i), true) && bold) {
            r.out += '}';
            bold = false;
        }
        r.out += '}';
        newline();
    }

    // One line, without its newline; `ended`: it had one (a line the input ends
    // without one is ended at the end, if anything was put).
    void line(std::string_view l, bool ended)
    {
        const unsigned char code = l.empty() ? '\n' : static_cast<unsigned char>(l[0]);
        const bool digit = code >= '0' && code <= '9';
        if (table && (code == '\n' || code == ' ' || digit || code == '%' || code == '?'))
            return;
        if (code == '\n') {
            close_verbatim();
            newline();
        } else if (code == ' ') {
            if (l.size() > 1 && l[1] == ' ') {
                if (!verbatim)
                    r.out += "\\begin{verbatim}\r\n";
                verbatim = true;
                r.out += l.substr(1);
                if (ended)
                    newline();
            } else {
                close_verbatim();
                text(l.substr(1), false);
                if (ended)
                    newline();
            }
        } else if (digit) {
            close_verbatim();
            heading(l);
        } else if (code == '@') {
            if (table) {
                r.out += "\\hline\r\n\\end{tabular}\r\n\\end{center}\r\n";
            } else {
                close_verbatim();
                r.out += "\r\n\\begin{center}\r\n\\begin{tabular}{|ccl|} \\hline\r\n";
            }
            table = !table;
        } else if (code == '#') {
            if (table) {
                r.out += l.substr(1);
                if (ended)
                    newline();
            } else {
                r.messages += "error: # line found outside of table\r\n";
            }
        } else if (code != '%' && code != '?') {
            r.messages += "unknown control code '";
            r.messages += static_cast<char>(code);
            r.messages += "' in column 1\r\n";
        }
    }
};

}  // namespace reference_detail

inline Reference reference_convert(std::string_view raw)
{
    // Read: CR bytes dropped, nothing from a 0x1A on, a byte order mark skipped.
    std::string src;
    for (char c : raw) {
        if (c == '\x1a')
            break;
        if (c != '\r')
            src += c;
    }
    std::string_view rest = src;
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);
    reference_detail::Run run;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const bool ended = nl != std::string_view::npos;
        run.line(rest.substr(0, nl), ended);
        rest.remove_prefix(ended ? nl + 1 : rest.size());
    }
    // At the end an open line is ended and every group closed.
    Reference& r = run.r;
    if (!r.out.empty() && r.out.back() != '\n')
        run.newline();
    if (run.verbatim) {
        run.close_verbatim();
    } else if (run.table) {
        r.messages += "error: table not closed at end of input\r\n";
        r.out += "\\hline\r\n\\end{tabular}\r\n\\end{center}\r\n";
    }
    if (run.bold) {
        r.messages += "error: bold text not closed at end of input\r\n";
        r.out += "}\r\n";
    }
    return r;
}
