// The line level: each line's first byte says what it is; verbatim blocks and
// tables are opened and closed around the lines that need them.
#include "converter/char_class.hpp"
#include "converter/internal.hpp"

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
