// What a source line is and what it becomes, decided here once for both ways
// lines are converted: handle_line's, a line at a time over any input, and
// buffered_lines.hpp's loop over the lines the input holds whole. Those files
// keep only how they walk the bytes; a change to the format is made here.
#pragma once

#include "converter/char_class.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The control codes that a line's first byte may be, besides a digit (a
// heading), a newline (a blank line) and the comments' '%' and '?'.
constexpr unsigned char spaced_code = ' ';
constexpr unsigned char boundary_code = '@';
constexpr unsigned char row_code = '#';

// What a line is, by its first byte.
enum class LineKind {
    blank,     // a newline alone
    spaced,    // a space, then a verbatim or a text line
    heading,   // a digit
    boundary,  // "@": opens or closes a table
    row,       // "#": a table row
    comment,   // "%" or "?"
    unknown,   // no control code
};

constexpr LineKind kind_of(unsigned char code)
{
    if (is_digit(code))
        return LineKind::heading;
    switch (code) {
    case '\n': return LineKind::blank;
    case spaced_code: return LineKind::spaced;
    case boundary_code: return LineKind::boundary;
    case row_code: return LineKind::row;
    case '%': case '?': return LineKind::comment;
    default: return LineKind::unknown;
    }
}

// Every byte's kind in a table made at compile time: one load a line, which on
// the shortest lines (blank lines, one-byte headings, short rows) is much of the cost.
struct LineKinds {
    LineKind of[256];
    constexpr LineKinds() : of()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = kind_of(static_cast<unsigned char>(c));
    }
};
inline constexpr LineKinds line_kinds;

// Inside a table only boundaries and rows count: the lines that would write
// text are dropped (a line with no control code is still reported).
constexpr unsigned dropped_in_table = 1u << static_cast<unsigned>(LineKind::blank) |
                                      1u << static_cast<unsigned>(LineKind::spaced) |
                                      1u << static_cast<unsigned>(LineKind::heading) |
                                      1u << static_cast<unsigned>(LineKind::comment);

// A spaced line is verbatim when its second byte is a space too, else running
// text.
constexpr bool spaced_is_verbatim(int second) { return second == spaced_code; }

// The group lines stand in: none, a verbatim block or a table.
enum class Group { none, verbatim, table };

// The group a line needs, given the one the lines before it stand in (the line
// is taken in it; a boundary, which is dropped, leaves it for the lines after):
// a verbatim line opens a verbatim block, and a blank line, a text line and a
// heading close it; a boundary closes the table it ends, or opens one (closing a
// verbatim block first). Inside a table no other line changes it. `second` is a
// spaced line's second byte.
constexpr Group group_for(Group before, LineKind kind, int second)
{
    if (kind == LineKind::boundary)
        return before == Group::table ? Group::none : Group::table;
    if (before == Group::table)
        return before;
    switch (kind) {
    case LineKind::spaced: return spaced_is_verbatim(second) ? Group::verbatim : Group::none;
    case LineKind::blank:
    case LineKind::heading: return Group::none;
    default: return before;
    }
}

// A heading line: a number giving the level, white space, then the heading's
// text. Every digit of the run belongs to the number; only its low 16 bits count.
using HeadingLevel = std::uint16_t;

constexpr HeadingLevel with_digit(HeadingLevel level, int digit)
{
    return static_cast<HeadingLevel>(level * 10 + (digit - '0'));
}

// The white space between the number and the text, which the line's end stops.
constexpr bool is_heading_gap(int c) { return c != '\n' && is_space(c); }

// Each level's sectioning command, opening its argument: levels 1 and 2 are
// sections, 3 and 4 go one and two down, and every other (0, 5 and up) is a
// paragraph.
constexpr std::string_view sectioning_commands[] = {"\\paragraph{", "\\section{", "\\section{",
                                                    "\\subsection{", "\\subsubsection{"};

constexpr std::size_t sectioning_of(HeadingLevel level)
{
    return level >= 1 && level <= 4 ? level : 0;
}

// A heading's text that starts with a small letter starts with its capital.
constexpr bool takes_capital(int c) { return is_lower(c); }
constexpr unsigned char capital_of(int c) { return static_cast<unsigned char>(c - 'a' + 'A'); }

// What ends the heading's line: the close of its command's argument, then the
// newline. Bold that the heading's own backquotes leave open must not swallow
// what follows the heading, so a heading whose text held a backquote closes
// bold first, where it is open; bold opened before it and not touched runs on.
constexpr std::string_view heading_close_text = "}";

constexpr bool heading_closes_bold(bool backquote_in_text) { return backquote_in_text; }

// The messages of lines that are wrong where they stand. A line with no control
// code has the code's byte put at unknown_code_at, where the text holds '?'.
constexpr std::string_view row_outside_table_text = "error: # line found outside of table";
constexpr std::string_view unknown_code_text = "unknown control code '?' in column 1";
constexpr std::size_t unknown_code_at = unknown_code_text.find("'?'") + 1;
static_assert(unknown_code_text.find("'?'") != std::string_view::npos &&
                  unknown_code_text.find('?') == unknown_code_at &&
                  unknown_code_text.rfind('?') == unknown_code_at,
              "the code's byte goes where the message's text holds its only '?'");
