// Source lines taken in pieces as large as the input holds.
#include "converter/internal.hpp"

#include "textio/scan.hpp"

namespace {

// The newline among the buffered bytes, or nullptr.
const unsigned char* find_newline(const Input& in)
{
    const unsigned char* nl = find_byte(in.cur, in.end, '\n');
    return nl == in.end ? nullptr : nl;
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

TranslatedLine translate_line(Input& in, Output& out, ConversionState& state, TextPlace place)
{
    TranslatedLine line;
    // Translates from in.cur, at most n bytes; true when the line's newline ended it.
    auto translate = [&](std::size_t n, int next) {
        const std::size_t took = put_text(view(in.cur, n), next, place, state, out);
        if (place == TextPlace::heading && find_byte(in.cur, in.cur + took, '`') != in.cur + took)
            line.backquote = true;
        in.cur += took;
        return took > 0 && in.cur[-1] == '\n';
    };
    while (!out.failed && (in.cur != in.end || input_fill(in))) {
        // All but the last buffered byte, which waits for the byte after it: a
        // double quote needs to see it.
        const std::size_t n = static_cast<std::size_t>(in.end - in.cur);
        if (n > 1 && translate(n - 1, in.cur[n - 1]))
            return line;
        if (*in.cur == '\n') {
            translate(1, end_of_text);
            return line;
        }
        const unsigned char held = *in.cur;
        in.cur = in.end;
        const int next = input_peek(in);
        // After a failed read the byte that follows is unknown: a quote, whose form
        // depends on it, is left out rather than guessed.
        if (next < 0 && in.failed && held == '"')
            break;
        put_text(view(&held, 1), next < 0 ? end_of_text : next, place, state, out);
        if (place == TextPlace::heading && held == '`')
            line.backquote = true;
    }
    line.cut = in.failed;
    return line;
}
