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
    while (input_more(in)) {
        if (const unsigned char* nl = find_newline(in)) {
            in.cur = nl + 1;
            return;
        }
        in.cur = in.end;
    }
}

void copy_line(Input& in, Output& out)
{
    while (!out.failed && input_more(in)) {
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
    while (!out.failed && input_more(in)) {
        // A double quote's form depends on the byte after it, so the last byte
        // held waits for more input, and is the `next` of the bytes before it. A
        // newline waits for nothing: it ends the line.
        if (in.end[-1] != '\n')
            input_ensure(in, 2);
        std::size_t n = static_cast<std::size_t>(in.end - in.cur);
        const unsigned char last = in.end[-1];
        int next = end_of_text;
        if (last != '\n' && n > 1) {
            next = last;
            --n;
        } else if (last == '"' && in.failed) {
            // The byte after it is unknown: the quote is left out, not guessed.
            in.cur = in.end;
            break;
        }
        const std::size_t took = put_text(view(in.cur, n), next, place, state, out);
        if (place == TextPlace::heading && find_byte(in.cur, in.cur + took, '`') != in.cur + took)
            line.backquote = true;
        in.cur += took;
        if (in.cur[-1] == '\n')
            return line;
    }
    line.cut = in.failed;
    return line;
}
