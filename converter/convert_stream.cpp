// The run over the whole input: a byte order mark skipped at its start, each line
// handed on, and at its end whatever the input left open closed.
#include "converter/internal.hpp"

#include <algorithm>

namespace {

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
        close_bold(out, state);
        put_newline(out);
    }
}

}  // namespace

void convert_stream(Input& in, Output& out, Output& messages, ConversionState& state)
{
    if (!skip_byte_order_mark(in))
        return;
    const bool in_blocks = out.mode == Flush::blocks;
    while (!out.failed && input_more(in)) {
        // In blocks the buffered lines go on after a line that opens or closes
        // a group, once it is open (asked where they stopped, not after another
        // call that would stop at once).
        if (in_blocks) {
            const bool took = convert_buffered_lines(in, out, messages, state);
            if (enter_group_for_line(in, out, state) || took)
                continue;
        }
        handle_line(in, out, messages, state);
        output_line_done(out);
    }
    if (in.failed || out.failed)
        return;
    close_open_groups(out, messages, state);
}
