// Heading lines: a number giving the level, white space, then the heading's text.
#include "converter/char_class.hpp"
#include "converter/internal.hpp"

#include <cstdint>

namespace {

std::string_view sectioning_command(std::int16_t level)
{
    switch (level) {
    case 1:
    case 2:
        return "\\section{";
    case 3:
        return "\\subsection{";
    case 4:
        return "\\subsubsection{";
    default:
        return "\\paragraph{";
    }
}

}  // namespace

void write_heading(Input& in, Output& out, ConversionState& state)
{
    close_verbatim(out, state);

    // Every digit of the run belongs to the number; only its low 16 bits count.
    std::uint16_t level = 0;
    int c;
    while (is_digit(c = input_peek(in))) {
        level = static_cast<std::uint16_t>(level * 10 + (c - '0'));
        ++in.cur;
    }
    // A read that failed within the number leaves the level unknown.
    if (c == input_unknown)
        return;
    while (c != '\n' && is_space(c)) {
        ++in.cur;
        c = input_peek(in);
    }

    put_bytes(out, sectioning_command(static_cast<std::int16_t>(level)));
    // One that failed after the blanks leaves the first letter unknown.
    if (c == input_unknown)
        return;
    if (is_lower(c)) {
        const unsigned char capital = static_cast<unsigned char>(c - 'a' + 'A');
        put_bytes(out, &capital, 1);
        ++in.cur;
    }
    const TranslatedLine text = translate_line(in, out, state, TextPlace::heading);
    // Cut short by a failed read: the heading's end was never seen, so it stays open.
    if (text.cut)
        return;
    // Bold that the heading's own backquotes leave open must not swallow what
    // follows the heading; bold opened before it and not touched runs on.
    if (text.backquote)
        close_bold(out, state);
    put_line(out, "}");
}
