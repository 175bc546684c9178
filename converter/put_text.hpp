// The inline translation that each kernel set's put_text is made of
// (put_text in converter/internal.hpp): LaTeX specials made printable,
// typewriter quotes made curly, backquotes toggling bold. Runs of bytes that pass
// unchanged are moved in bulk, and the same scan finds the newline that ends the
// line.
#pragma once

#include "converter/char_class.hpp"
#include "converter/internal.hpp"
#include "converter/translated_bytes.hpp"

// Writes the translation of the special byte at p; returns the byte after it.
inline const unsigned char* put_special(const unsigned char* p, const unsigned char* e, int next,
                                        TextPlace place, ConversionState& state, Output& out)
{
    const unsigned char c = *p++;
    if (c == '\n') {
        // A heading's text ends at the line's newline, which is not part of it.
        if (place == TextPlace::body)
            put_newline(out);
    } else if (c == '`') {
        if (state.in_bold)
            close_bold(out, state);
        else
            open_bold(out, state);
    } else {
        const int after = p < e ? *p : next;
        const bool closing = c == '"' && (after == end_of_text || closes_quote[after]);
        const unsigned row = special_texts.row[c] + closing * closing_form;
        const FixedText& t =
            place == TextPlace::heading ? special_texts.heading[row] : special_texts.body[row];
        put_bytes(out, t.bytes, t.len());
    }
    return p;
}

// The translation, with a kernel set's way to find the specials among 16 bytes
// (K::first_special; none in the scalar set, K::bytes16 false); inlined into
// each set's put_text, so that it takes the set's instructions.
template <class K>
[[gnu::always_inline]] inline std::size_t translate_text(std::string_view text, int next,
                                                         TextPlace place, ConversionState& state,
                                                         Output& out)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin;
    const auto* const e = p + text.size();
#if defined(LINETEX_VECTOR_SCAN)
    // Sixteen bytes at a time: those before the first special byte go out in one
    // move.
    if constexpr (K::bytes16) {
        while (e - p >= 16) {
            const Bytes16 v = load16(p);
            const unsigned plain = K::first_special(v);
            put_run16(out, v, plain);
            p += plain;
            if (plain == 16)
                continue;
            // Specials in a row (quotes, dense specials) are taken here one after
            // another, without a vector load and lookup for each.
            do {
                const bool newline = *p == '\n';
                p = put_special(p, e, next, place, state, out);
                if (newline)
                    return static_cast<std::size_t>(p - begin);
            } while (p < e && is_special[*p]);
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
