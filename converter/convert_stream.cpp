// The line level: each line's first byte says what it is; verbatim blocks and
// tables are opened and closed around the lines that need them.
#include "converter/char_class.hpp"
#include "converter/line_parts.hpp"

#include <algorithm>

namespace {

void open_verbatim(Output& out, ConversionState& state)
{
    if (!state.in_verbatim) {
        put_line(out, "\\begin{verbatim}");
        state.in_verbatim = true;
    }
}

void close_table(Output& out, ConversionState& state)
{
    put_line(out, "\\hline");
    put_line(out, "\\end{tabular}");
    put_line(out, "\\end{center}");
    state.in_table = false;
}

void open_table(Output& out, ConversionState& state)
{
    put_newline(out);
    put_line(out, "\\begin{center}");
    put_line(out, "\\begin{tabular}{|ccl|} \\hline");
    state.in_table = true;
}

// A source editor may have put a UTF-8 byte order mark before the first line.
// Returns false when a failed read leaves it open whether the first bytes are one.
bool skip_byte_order_mark(Input& in)
{
    static constexpr unsigned char mark[3] = {0xEF, 0xBB, 0xBF};
    const bool whole = input_ensure(in, 3);
    const std::size_t have = std::min<std::size_t>(3, static_cast<std::size_t>(in.end - in.cur));
    const bool alike = std::memcmp(in.cur, mark, have) == 0;
    if (whole && alike)
        in.cur += 3;
    return whole || !in.failed || !alike;
}

// What the input left open is closed, so that the document still typesets.
void close_open_groups(Output& out, Output& messages, ConversionState& state)
{
    end_open_line(out);
    if (state.in_verbatim) {
        close_verbatim(out, state);
    } else if (state.in_table) {
        report(out, messages, {"error: table not closed at end of input"});
        close_table(out, state);
    }
    if (state.in_bold) {
        report(out, messages, {"error: bold text not closed at end of input"});
        put_line(out, "}");
        state.in_bold = false;
    }
}

}  // namespace

void handle_line(Input& in, Output& out, Output& messages, ConversionState& state)
{
    const unsigned char code = *in.cur;
    if (code == '\n') {
        ++in.cur;
        if (!state.in_table) {
            close_verbatim(out, state);
            put_newline(out);
        }
        return;
    }
    if (is_digit(code)) {
        if (state.in_table)
            skip_line(in);
        else
            write_heading(in, out, state);
        return;
    }
    ++in.cur;
    switch (code) {
    case ' ': {
        const int second = input_peek(in);
        if (state.in_table) {
            skip_line(in);
        } else if (second < 0 && in.failed) {
            // Verbatim or text is decided by the byte a failed read never gave.
        } else if (second == ' ') {
            open_verbatim(out, state);
            copy_line(in, out);
        } else {
            close_verbatim(out, state);
            translate_line(in, out, state, TextPlace::body);
        }
        return;
    }
    case '@':
        if (state.in_table) {
            close_table(out, state);
        } else {
            close_verbatim(out, state);
            open_table(out, state);
        }
        skip_line(in);
        return;
    case '#':
        if (state.in_table) {
            copy_line(in, out);
        } else {
            report(out, messages, {"error: # line found outside of table"});
            skip_line(in);
        }
        return;
    case '%':
    case '?':
        skip_line(in);
        return;
    default: {
        const char byte = static_cast<char>(code);
        report(out, messages, {"unknown control code '", {&byte, 1}, "' in column 1"});
        skip_line(in);
        return;
    }
    }
}

void convert_stream(Input& in, Output& out, Output& messages, ConversionState& state)
{
    if (!skip_byte_order_mark(in))
        return;
    while (!out.failed && (in.cur != in.end || input_fill(in))) {
        handle_line(in, out, messages, state);
        output_line_done(out);
    }
    if (in.failed || out.failed)
        return;
    close_open_groups(out, messages, state);
}
