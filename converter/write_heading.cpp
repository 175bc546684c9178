// Heading lines: a number giving the level, white space, then the heading's text.
#include "converter/internal.hpp"
#include "converter/line_rules.hpp"

void write_heading(Input& in, Output& out, ConversionState& state)
{
    HeadingLevel level = 0;
    int c;
    while (is_digit(c = input_peek(in))) {
        level = with_digit(level, c);
        ++in.cur;
    }
    // A read that failed within the number leaves the level unknown.
    if (c == input_unknown)
        return;
    while (is_heading_gap(c)) {
        ++in.cur;
        c = input_peek(in);
    }

    put_bytes(out, sectioning_commands[sectioning_of(level)]);
    // One that failed after the blanks leaves the first letter unknown.
    if (c == input_unknown)
        return;
    if (takes_capital(c)) {
        const unsigned char capital = capital_of(c);
        put_bytes(out, &capital, 1);
        ++in.cur;
    }
    const TranslatedLine text = translate_line(in, out, state, TextPlace::heading);
    // Cut short by a failed read: the heading's end was never seen, so it stays open.
    if (text.cut)
        return;
    if (heading_closes_bold(text.backquote))
        close_bold(out, state);
    put_line(out, heading_close_text);
}
