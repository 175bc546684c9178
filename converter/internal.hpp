// What the converter's files share; the program and the fuzz target see only
// converter/converter.hpp.
#pragma once

#include "converter/char_class.hpp"
#include "converter/converter.hpp"
#include "converter/line_rules.hpp"

#include <cstddef>
#include <initializer_list>
#include <string_view>

// Where running text is written: a sectioning command's argument can't hold \verb.
enum class TextPlace { body, heading };

// What follows a piece of text when it ends the text: no byte at all.
constexpr int end_of_text = input_end;

// put_text.cpp: translates running text and writes it, up to and including its
// first newline (which ends a line: written in the body, left out of a heading),
// or all of it when it holds none; returns how many bytes it took. `next` is the
// byte that follows the text in the source (or end_of_text), so that a double
// quote at the end of a piece is decided as it would be within one piece.
std::size_t put_text(std::string_view text, int next, TextPlace place, ConversionState& state,
                     Output& out);

// handle_line.cpp: handles one source line, taken from `in` up to and including
// its newline.
void handle_line(Input& in, Output& out, Output& messages, ConversionState& state);

// handle_line.cpp: where the next line, its first two bytes buffered, needs
// another group than the state's, closes and opens it as handle_line would (a
// boundary is passed over), so that the lines go on in blocks; false when it
// needs none.
bool enter_group_for_line(Input& in, Output& out, ConversionState& state);

// buffered_lines.hpp: converts the lines that follow in.cur while the input holds
// them whole and they need no read and no verbatim block or table opened or
// closed; a text line longer than the buffered bytes is read on. Returns
// whether it took any line; enter_group_for_line or handle_line takes the next
// one. Only for output in blocks: a terminal is given each line at once.
bool convert_buffered_lines(Input& in, Output& out, Output& messages, ConversionState& state);

// handle_line.cpp: reports a line that starts with no control code (also for
// buffered_lines.hpp, which puts the same message its own way where messages go
// out in blocks): unknown_code_text, with the code's byte at unknown_code_at.
void report_unknown_code(unsigned char code, Output& out, Output& messages);

// write_heading.cpp: writes the sectioning command for the heading line starting
// at in.cur.
void write_heading(Input& in, Output& out, ConversionState& state);

// line_parts.cpp: the rest of a source line, taken in pieces as large as the
// input holds, so that a line of any length streams through in constant memory.

// Moves past the rest of the line, its newline included.
void skip_line(Input& in);

// Writes the rest of the line unchanged, its newline included.
void copy_line(Input& in, Output& out);

struct TranslatedLine {
    bool backquote = false;  // a backquote was among the translated bytes
    bool cut = false;        // a failed read ended the line before its end was seen
};

// Translates the rest of the line and takes its newline, which is written in the
// body and left out of a heading.
TranslatedLine translate_line(Input& in, Output& out, ConversionState& state, TextPlace place);

// groups.cpp: each group's LaTeX, opened and closed in one place. The calls
// below write nothing when the group is already as asked; they look at the
// state inline, since nearly every line asks.
void write_verbatim_open(Output& out, ConversionState& state);
void write_verbatim_close(Output& out, ConversionState& state);
void write_table_open(Output& out, ConversionState& state);
void write_table_close(Output& out, ConversionState& state);
void write_bold_open(Output& out, ConversionState& state);
void write_bold_close(Output& out, ConversionState& state);

inline void open_verbatim(Output& out, ConversionState& state)
{
    if (!state.in_verbatim)
        write_verbatim_open(out, state);
}

inline void close_verbatim(Output& out, ConversionState& state)
{
    if (state.in_verbatim)
        write_verbatim_close(out, state);
}

inline void open_table(Output& out, ConversionState& state)
{
    if (!state.in_table)
        write_table_open(out, state);
}

inline void close_table(Output& out, ConversionState& state)
{
    if (state.in_table)
        write_table_close(out, state);
}

// The group the state stands in.
inline Group group_of(const ConversionState& state)
{
    return state.in_table ? Group::table : state.in_verbatim ? Group::verbatim : Group::none;
}

// Closes the group the state stands in and opens `group`; enter_group looks
// first whether they differ, inline, since nearly every line asks.
void change_group(Group group, Output& out, ConversionState& state);

inline void enter_group(Group group, Output& out, ConversionState& state)
{
    if (group != group_of(state))
        change_group(group, out, state);
}

inline void open_bold(Output& out, ConversionState& state)
{
    if (!state.in_bold)
        write_bold_open(out, state);
}

inline void close_bold(Output& out, ConversionState& state)
{
    if (state.in_bold)
        write_bold_close(out, state);
}

// Reports a problem in the source, after the output of the lines before it on a
// terminal.
inline void report(Output& out, Output& messages, std::initializer_list<std::string_view> parts)
{
    output_line_done(out);
    put_message(messages, parts);
}
