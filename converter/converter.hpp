// The converter: source lines in, LaTeX out, one pass and constant memory. This is
// what the program and the fuzz target call; converter/internal.hpp is what the
// converter's own files share.
#pragma once

#include "textio/textio.hpp"

// The run's markup state; all false at the start, kept for the whole run.
struct ConversionState {
    bool in_table = false;     // between two "@" lines
    bool in_verbatim = false;  // a run of verbatim lines is open
    bool in_bold = false;      // a backquote opened a bold group
};

// Converts the whole input, then closes whatever is still open. Stops early when
// reading or writing fails (see in.failed and out.failed). Problems in the source
// go to `messages` and never stop the run.
void convert_stream(Input& in, Output& out, Output& messages, ConversionState& state);
