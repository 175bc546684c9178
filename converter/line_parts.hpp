// Taking the rest of a source line in pieces as large as the input holds, so that
// a line of any length streams through in constant memory.
#pragma once

#include "converter/converter.hpp"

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

// Ends an open verbatim block.
void close_verbatim(Output& out, ConversionState& state);

// Reports a problem in the source, keeping it in order with output on a terminal.
void report(Output& out, Output& messages, std::initializer_list<std::string_view> parts);
