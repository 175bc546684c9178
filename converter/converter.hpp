// The converter: source lines in, LaTeX out, one pass and constant memory.
#pragma once

#include "textio/textio.hpp"

#include <string_view>

// The run's markup state; all false at the start, kept for the whole run.
struct ConversionState {
    bool in_table = false;     // between two "@" lines
    bool in_verbatim = false;  // a run of verbatim lines is open
    bool in_bold = false;      // a backquote opened a bold group
};

// Where running text is written: a sectioning command's argument can't hold \verb.
enum class TextPlace { body, heading };

// What follows a piece of text when it ends the text: no byte at all.
constexpr int end_of_text = -1;

// Translates running text and writes it, up to and including its first newline
// (which ends a line: written in the body, left out of a heading), or all of it
// when it holds none; returns how many bytes it took. `next` is the byte that
// follows the text in the source (or end_of_text), so that a double quote at the
// end of a piece is decided as it would be within one piece.
std::size_t put_text(std::string_view text, int next, TextPlace place, ConversionState& state,
                     Output& out);

// Converts the whole input, then closes whatever is still open. Stops early when
// reading or writing fails (see in.failed and out.failed). Problems in the source
// go to `messages` and never stop the run.
void convert_stream(Input& in, Output& out, Output& messages, ConversionState& state);

// Handles one source line, taken from `in` up to and including its newline.
void handle_line(Input& in, Output& out, Output& messages, ConversionState& state);

// Writes the sectioning command for the heading line starting at in.cur.
void write_heading(Input& in, Output& out, ConversionState& state);
