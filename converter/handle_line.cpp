// The line level: each line's first byte says what it is; verbatim blocks and
// tables are opened and closed around the lines that need them.
#include "converter/char_class.hpp"
#include "converter/internal.hpp"

namespace {

enum class LineKind {
    blank,     // a newline alone
    spaced,    // a space, then a verbatim or a text line
    heading,   // a digit
    boundary,  // "@": opens or closes a table
    row,       // "#": a table row
    comment,   // "%" or "?"
    unknown,   // no control code
};

LineKind line_kind(unsigned char code)
{
    if (is_digit(code))
        return LineKind::heading;
    switch (code) {
    case '\n': return LineKind::blank;
    case ' ': return LineKind::spaced;
    case '@': return LineKind::boundary;
    case '#': return LineKind::row;
    case '%': case '?': return LineKind::comment;
    default: return LineKind::unknown;
    }
}

// Inside a table only boundaries and rows count: the lines that would write
// text are dropped (a line with no control code is still reported).
bool dropped_in_table(LineKind kind)
{
    return kind == LineKind::blank || kind == LineKind::spaced || kind == LineKind::heading ||
           kind == LineKind::comment;
}

}  // namespace

void handle_line(Input& in, Output& out, Output& messages, ConversionState& state)
{
    const unsigned char code = *in.cur;
    const LineKind kind = line_kind(code);
    if (state.in_table && dropped_in_table(kind)) {
        skip_line(in);
        return;
    }
    switch (kind) {
    case LineKind::blank:
        ++in.cur;
        close_verbatim(out, state);
        put_newline(out);
        return;
    case LineKind::spaced: {
        ++in.cur;
        const int second = input_peek(in);
        if (second == input_unknown) {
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
    case LineKind::heading:
        write_heading(in, out, state);
        return;
    case LineKind::boundary:
        if (state.in_table) {
            close_table(out, state);
        } else {
            close_verbatim(out, state);
            open_table(out, state);
        }
        skip_line(in);
        return;
    case LineKind::row:
        if (state.in_table) {
            ++in.cur;
            copy_line(in, out);
        } else {
            report(out, messages, {"error: # line found outside of table"});
            skip_line(in);
        }
        return;
    case LineKind::comment:
        skip_line(in);
        return;
    case LineKind::unknown: {
        // One part, not three: a wrong file given as input makes this a message a line.
        char message[] = "unknown control code '?' in column 1";
        message[22] = static_cast<char>(code);
        report(out, messages, {{message, sizeof message - 1}});
        skip_line(in);
        return;
    }
    }
}
