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
    int second = 0;
    if (kind == LineKind::spaced) {
        ++in.cur;
        second = input_peek(in);
        // Verbatim or text is decided by the byte a failed read never gave.
        if (second == input_unknown)
            return;
    }
    enter_group(group_for(group_of(state), kind, second), out, state);
    switch (kind) {
    case LineKind::blank:
        ++in.cur;
        put_newline(out);
        return;
    case LineKind::spaced:
        if (state.in_verbatim)
            copy_line(in, out);
        else
            translate_line(in, out, state, TextPlace::body);
        return;
    case LineKind::heading:
        write_heading(in, out, state);
        return;
    case LineKind::boundary:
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

bool enter_group_for_line(Input& in, Output& out, ConversionState& state)
{
    // A spaced line's second byte says its group; one not yet read is handle_line's.
    if (in.end - in.cur < 2)
        return false;
    const LineKind kind = line_kinds.of[*in.cur];
    const Group group = group_of(state);
    const Group next = group_for(group, kind, in.cur[1]);
    if (next == group)
        return false;
    enter_group(next, out, state);
    if (kind == LineKind::boundary)
        skip_line(in);
    return true;
}
