// Inline translation: LaTeX specials made printable, typewriter quotes made curly,
// backquotes toggling bold. Runs of bytes that pass unchanged are moved in bulk,
// and the same scan finds the newline that ends the line.
#include "converter/char_class.hpp"
#include "converter/converter.hpp"
#include "textio/scan.hpp"

#include <array>

namespace {

constexpr std::string_view text_specials = "\n\"#$%&<>\\^_`{|}~";

constexpr std::array<bool, 256> make_special_table()
{
    std::array<bool, 256> table{};
    for (char c : text_specials)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

constexpr std::array<bool, 256> is_special = make_special_table();

#if defined(LINETEX_VECTOR_SCAN)
// Copies the 16 bytes at p to dst; returns how many of them come before the first
// byte of text_specials (\n " # $ % & < > \ ^ _ ` { | } ~), 16 when none does.
inline unsigned copy16_plain(const unsigned char* p, unsigned char* dst)
{
    const Bytes16 v = load16(p);
    store16(dst, v);
    Bytes16 hit = either16(equal16(v, splat16('\n')), within16(v, '"', '&'));
    hit = either16(hit, equal16(v, splat16('<')));
    hit = either16(hit, equal16(v, splat16('>')));
    hit = either16(hit, equal16(v, splat16('\\')));
    hit = either16(hit, within16(v, '^', '`'));
    hit = either16(hit, within16(v, '{', '~'));
    return first16(hit);
}
#endif

inline void put_pair(Output& out, unsigned char a, unsigned char b)
{
    if (out.len + 2 < output_block) {
        out.buf[out.len++] = a;
        out.buf[out.len++] = b;
        out.line_start = false;
    } else {
        const unsigned char pair[2] = {a, b};
        put_bytes(out, pair, 2);
    }
}

// Writes the translation of the special byte at p; returns the byte after it.
inline const unsigned char* put_special(const unsigned char* p, const unsigned char* e, int next,
                                        TextPlace place, ConversionState& state, Output& out)
{
    const unsigned char c = *p++;
    switch (c) {
    case '\n':
        // A heading's text ends at the line's newline, which is not part of it.
        if (place == TextPlace::body)
            put_newline(out);
        break;
    case '#': case '$': case '%': case '&': case '_': case '{': case '}':
        put_pair(out, '\\', c);
        break;
    case '<': case '>': case '|': {
        const unsigned char math[3] = {'$', c, '$'};
        put_bytes(out, math, 3);
        break;
    }
    case '\\':
        put_bytes(out, "$\\backslash$");
        break;
    case '^':
        put_bytes(out, place == TextPlace::heading ? "{\\tt\\char`\\^}" : "\\verb+^+");
        break;
    case '~':
        put_bytes(out, "\\~{\\ }");
        break;
    case '"': {
        const int after = p < e ? *p : next;
        const bool closes = after == end_of_text || is_space(after) || is_punct(after);
        put_pair(out, closes ? '\'' : '`', closes ? '\'' : '`');
        break;
    }
    case '`':
        put_bytes(out, state.in_bold ? "}" : "{\\bf ");
        state.in_bold = !state.in_bold;
        break;
    }
    return p;
}

}  // namespace

std::size_t put_text(std::string_view text, int next, TextPlace place, ConversionState& state,
                     Output& out)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin;
    const auto* const e = p + text.size();
#if defined(LINETEX_VECTOR_SCAN)
    // Sixteen bytes at a time: store them all at the end of the output, then keep
    // those before the first special byte. The output's slack takes the overshoot.
    while (e - p >= 16) {
        const unsigned plain = copy16_plain(p, out.buf + out.len);
        if (plain > 0) {
            out.len += plain;
            out.line_start = false;
            if (out.len >= output_block)
                output_spill(out);
            p += plain;
        }
        if (plain < 16) {
            const bool newline = *p == '\n';
            p = put_special(p, e, next, place, state, out);
            if (newline)
                return static_cast<std::size_t>(p - begin);
        }
    }
#endif
    while (p < e) {
        const unsigned char* special = p;
        while (special < e && !is_special[*special])
            ++special;
        put_bytes(out, p, static_cast<std::size_t>(special - p));
        p = special;
        if (p == e)
            break;
        const bool newline = *p == '\n';
        p = put_special(p, e, next, place, state, out);
        if (newline)
            break;
    }
    return static_cast<std::size_t>(p - begin);
}
