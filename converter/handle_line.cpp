// The line level: each line's first byte says what it is; verbatim blocks and
// tables are opened and closed around the lines that need them.
#include "converter/internal.hpp"

namespace {

// The messages are out of line: the buffers they are made in would give every
// line's call a stack guard.
[[gnu::noinline]] void report_row_outside_table(Output& out, Output& messages)
{
    report(out, messages, {row_outside_table_text});
}

}  // namespace

// One part, not three: a wrong file given as input makes this a message a line.
[[gnu::noinline]] void report_unknown_code(unsigned char code, Output& out, Output& messages)
{
    char message[unknown_code_text.size()];
    unknown_code_text.copy(message, sizeof message);
    message[unknown_code_at] = static_cast<char>(code);
    output_line_done(out);
    put_message_line(messages, {message, sizeof message});
}

void handle_line(Input& in, Output& out, Output& messages, ConversionState& state)
{
    const unsigned char code = *in.cur;
    const LineKind kind = line_kinds.of[code];
    if (state.in_table && (dropped_in_table >> static_cast<unsigned>(kind) & 1u)) {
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
        } else if (spaced_is_verbatim(second)) {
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
            report_row_outside_table(out, messages);
            skip_line(in);
        }
        return;
    case LineKind::comment:
        skip_line(in);
        return;
    case LineKind::unknown:
        report_unknown_code(code, out, messages);
        skip_line(in);
        return;
    }
}
