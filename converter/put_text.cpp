// Inline translation: LaTeX specials made printable, typewriter quotes made curly,
// backquotes toggling bold. Runs of bytes that pass unchanged are moved in bulk.
#include "converter/char_class.hpp"
#include "converter/converter.hpp"

#include <array>
#include <cstdint>

// Sixteen bytes at a time where the target has vectors; LINETEX_NO_VECTOR (the
// build option LINETEX_VECTOR=OFF) keeps to the byte loop everywhere.
#if !defined(LINETEX_NO_VECTOR) && defined(__SSE2__)
#include <emmintrin.h>
#define LINETEX_VECTOR_TEXT 1
#elif !defined(LINETEX_NO_VECTOR) && defined(__ARM_NEON)
#include <arm_neon.h>
#define LINETEX_VECTOR_TEXT 1
#endif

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

#if defined(LINETEX_VECTOR_TEXT) && defined(__SSE2__)
// True in each lane whose byte lies in [lo, hi].
inline __m128i in_range(__m128i v, char lo, char hi)
{
    __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(hi - lo))),
                          shifted);
}

// Copies the 16 bytes at p to dst; returns how many of them come before the first
// byte of text_specials (\n " # $ % & < > \ ^ _ ` { | } ~), 16 when none does.
inline std::size_t copy16_plain(const unsigned char* p, unsigned char* dst)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), in_range(v, '"', '&'));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    hit = _mm_or_si128(hit, in_range(v, '^', '`'));
    hit = _mm_or_si128(hit, in_range(v, '{', '~'));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    return mask == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(mask));
}
#elif defined(LINETEX_VECTOR_TEXT)
inline uint8x16_t in_range(uint8x16_t v, unsigned char lo, unsigned char hi)
{
    return vcleq_u8(vsubq_u8(v, vdupq_n_u8(lo)), vdupq_n_u8(static_cast<unsigned char>(hi - lo)));
}

// As above, with NEON: the lanes' hits narrowed to four bits each.
inline std::size_t copy16_plain(const unsigned char* p, unsigned char* dst)
{
    const uint8x16_t v = vld1q_u8(p);
    vst1q_u8(dst, v);
    uint8x16_t hit = vorrq_u8(vceqq_u8(v, vdupq_n_u8('\n')), in_range(v, '"', '&'));
    hit = vorrq_u8(hit, vceqq_u8(v, vdupq_n_u8('<')));
    hit = vorrq_u8(hit, vceqq_u8(v, vdupq_n_u8('>')));
    hit = vorrq_u8(hit, vceqq_u8(v, vdupq_n_u8('\\')));
    hit = vorrq_u8(hit, in_range(v, '^', '`'));
    hit = vorrq_u8(hit, in_range(v, '{', '~'));
    const std::uint64_t nibbles = vget_lane_u64(
        vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(hit), 4)), 0);
    return nibbles == 0 ? 16 : static_cast<std::size_t>(__builtin_ctzll(nibbles) / 4);
}
#endif

inline void put_pair(Output& out, unsigned char a, unsigned char b)
{
    const unsigned char pair[2] = {a, b};
    put_bytes(out, pair, 2);
}

// Writes the translation of the special byte at p; returns the byte after it.
inline const unsigned char* put_special(const unsigned char* p, const unsigned char* e, int next,
                                        TextPlace place, ConversionState& state, Output& out)
{
    const unsigned char c = *p++;
    switch (c) {
    case '\n':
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

void put_text(std::string_view text, int next, TextPlace place, ConversionState& state,
              Output& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const e = p + text.size();
#if defined(LINETEX_VECTOR_TEXT)
    // Sixteen bytes at a time: store them all at the end of the output, then keep
    // those before the first special byte. The output's slack takes the overshoot.
    while (e - p >= 16) {
        const std::size_t plain = copy16_plain(p, out.buf + out.len);
        if (plain > 0) {
            out.len += plain;
            out.line_start = false;
            if (out.len >= output_block)
                output_spill(out);
            p += plain;
        }
        if (plain < 16)
            p = put_special(p, e, next, place, state, out);
    }
#endif
    while (p < e) {
        const unsigned char* special = p;
        while (special < e && !is_special[*special])
            ++special;
        put_bytes(out, p, static_cast<std::size_t>(special - p));
        if (special == e)
            return;
        p = put_special(special, e, next, place, state, out);
    }
}
