// The groups a source opens and closes: verbatim blocks, tables and bold text.
// The state is looked at by the inline calls in internal.hpp.
#include "converter/internal.hpp"
#include "converter/translated_bytes.hpp"

void write_verbatim_open(Output& out, ConversionState& state)
{
    put_line(out, "\\begin{verbatim}");
    state.in_verbatim = true;
}

void write_verbatim_close(Output& out, ConversionState& state)
{
    put_line(out, "\\end{verbatim}");
    state.in_verbatim = false;
}

void write_table_open(Output& out, ConversionState& state)
{
    put_newline(out);
    put_line(out, "\\begin{center}");
    put_line(out, "\\begin{tabular}{|ccl|} \\hline");
    state.in_table = true;
}

void write_table_close(Output& out, ConversionState& state)
{
    put_line(out, "\\hline");
    put_line(out, "\\end{tabular}");
    put_line(out, "\\end{center}");
    state.in_table = false;
}

void change_group(Group group, Output& out, ConversionState& state)
{
    if (group != Group::verbatim)
        close_verbatim(out, state);
    if (group != Group::table)
        close_table(out, state);
    if (group == Group::verbatim)
        open_verbatim(out, state);
    else if (group == Group::table)
        open_table(out, state);
}

// Bold text may run across lines: the group is text, not lines.
void write_bold_open(Output& out, ConversionState& state)
{
    put_bytes(out, bold_open_text);
    state.in_bold = true;
}

void write_bold_close(Output& out, ConversionState& state)
{
    put_bytes(out, bold_close_text);
    state.in_bold = false;
}
