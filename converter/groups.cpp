// The groups a source opens and closes: verbatim blocks, tables and bold text.
#include "converter/internal.hpp"

void open_verbatim(Output& out, ConversionState& state)
{
    if (!state.in_verbatim) {
        put_line(out, "\\begin{verbatim}");
        state.in_verbatim = true;
    }
}

void close_verbatim(Output& out, ConversionState& state)
{
    if (state.in_verbatim) {
        put_line(out, "\\end{verbatim}");
        state.in_verbatim = false;
    }
}

void open_table(Output& out, ConversionState& state)
{
    if (!state.in_table) {
        put_newline(out);
        put_line(out, "\\begin{center}");
        put_line(out, "\\begin{tabular}{|ccl|} \\hline");
        state.in_table = true;
    }
}

void close_table(Output& out, ConversionState& state)
{
    if (state.in_table) {
        put_line(out, "\\hline");
        put_line(out, "\\end{tabular}");
        put_line(out, "\\end{center}");
        state.in_table = false;
    }
}

// Bold text may run across lines: the group is text, not lines.
void open_bold(Output& out, ConversionState& state)
{
    if (!state.in_bold) {
        put_bytes(out, "{\\bf ");
        state.in_bold = true;
    }
}

void close_bold(Output& out, ConversionState& state)
{
    if (state.in_bold) {
        put_bytes(out, "}");
        state.in_bold = false;
    }
}
