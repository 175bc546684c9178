#include "converter/line_parts.hpp"

namespace {

const unsigned char* find_newline(const Input& in)
{
    return static_cast<const unsigned char*>(
        std::memchr(in.cur, '\n', static_cast<std::size_t>(in.end - in.cur)));
}

std::string_view view(const unsigned char* p, std::size_t n)
{
    return {reinterpret_cast<const char*>(p), n};
}

}  // namespace

void skip_line(Input& in)
{
    while (in.cur != in.end || input_fill(in)) {
        if (const unsigned char* nl = find_newline(in)) {
            in.cur = nl + 1;
            return;
        }
        in.cur = in.end;
    }
}

void copy_line(Input& in, Output& out)
{
    while (!out.failed && (in.cur != in.end || input_fill(in))) {
        if (const unsigned char* nl = find_newline(in)) {
            put_bytes(out, in.cur, static_cast<std::size_t>(nl - in.cur));
            put_newline(out);
            in.cur = nl + 1;
            return;
        }
        put_bytes(out, in.cur, static_cast<std::size_t>(in.end - in.cur));
        in.cur = in.end;
    }
}

TranslatedLine translate_line(Input& in, Output& out, ConversionState& state, TextPlace place,
                              bool with_newline)
{
    TranslatedLine line;
    auto translate = [&](std::string_view text, int next) {
        put_text(text, next, place, state, out);
        if (place == TextPlace::heading && text.find('`') != std::string_view::npos)
            line.backquote = true;
    };
    while (!out.failed && (in.cur != in.end || input_fill(in))) {
        if (const unsigned char* nl = find_newline(in)) {
            std::size_t n = static_cast<std::size_t>(nl - in.cur) + (with_newline ? 1 : 0);
            translate(view(in.cur, n), '\n');
            in.cur = nl + 1;
            return line;
        }
        // The piece ends where the input held no more; its last byte waits for the
        // byte after it, which a double quote needs to see.
        std::size_t n = static_cast<std::size_t>(in.end - in.cur);
        translate(view(in.cur, n - 1), in.cur[n - 1]);
        unsigned char held = in.cur[n - 1];
        in.cur = in.end;
        int next = input_peek(in);
        // After a failed read the byte that follows is unknown: a quote, whose form
        // depends on it, is left out rather than guessed.
        if (next < 0 && in.failed && held == '"')
            break;
        translate(view(&held, 1), next < 0 ? end_of_text : next);
    }
    line.cut = in.failed;
    return line;
}

void close_verbatim(Output& out, ConversionState& state)
{
    if (state.in_verbatim) {
        put_line(out, "\\end{verbatim}");
        state.in_verbatim = false;
    }
}

void report(Output& out, Output& messages, std::initializer_list<std::string_view> parts)
{
    if (out.mode == Flush::lines)
        output_flush(out);
    put_message(messages, parts);
}
