// The bytes that running text translates, and the ways to find them 16 at a time.
#pragma once

#include "textio/scan.hpp"

#include <array>
#include <string_view>

#if defined(LINETEX_VECTOR_SCAN) && defined(__SSE2__)
#include <tmmintrin.h>
#endif

constexpr std::string_view text_specials = "\n\"#$%&<>\\^_`{|}~";

constexpr std::array<bool, 256> make_special_table()
{
    std::array<bool, 256> table{};
    for (char c : text_specials)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

constexpr std::array<bool, 256> is_special = make_special_table();

// A byte x is special when low_nibble_classes[x & 15] & high_nibble_class[x >> 4]
// is not zero: each high nibble below 8 has a bit of its own, and a low nibble's
// entry holds the bits of the high nibbles it makes a special with.
struct NibbleTables {
    alignas(16) unsigned char low[16];
    alignas(16) unsigned char high[16];
};

constexpr NibbleTables make_nibble_tables()
{
    NibbleTables t{};
    for (unsigned h = 0; h < 8; ++h)
        t.high[h] = static_cast<unsigned char>(1u << h);
    for (char c : text_specials) {
        const auto b = static_cast<unsigned char>(c);
        t.low[b & 15] = static_cast<unsigned char>(t.low[b & 15] | (1u << (b >> 4)));
    }
    return t;
}

inline constexpr NibbleTables nibble_tables = make_nibble_tables();

#if defined(LINETEX_VECTOR_SCAN) && defined(__SSE2__)
// With SSE2 alone: the specials as ranges of bytes. Returns the index of the
// first special among the 16 bytes, 16 when there is none.
inline unsigned first_special_ranges(Bytes16 v)
{
    Bytes16 hit = either16(equal16(v, splat16('\n')), within16(v, '"', '&'));
    hit = either16(hit, equal16(v, splat16('<')));
    hit = either16(hit, equal16(v, splat16('>')));
    hit = either16(hit, equal16(v, splat16('\\')));
    hit = either16(hit, within16(v, '^', '`'));
    hit = either16(hit, within16(v, '{', '~'));
    return first16(hit);
}

// With SSSE3: the nibble tables looked up by byte shuffles, a third of the work.
__attribute__((target("ssse3"))) inline unsigned first_special_nibbles(Bytes16 v)
{
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(nibble_tables.low));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(nibble_tables.high));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i classes =
        _mm_and_si128(_mm_shuffle_epi8(low, _mm_and_si128(v, nibble)),
                      _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(v, 4), nibble)));
    const unsigned plain =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128())));
    const unsigned specials = ~plain & 0xFFFFu;
    return specials == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(specials));
}
#elif defined(LINETEX_VECTOR_SCAN)
// NEON has the table lookup in its base set.
inline unsigned first_special_nibbles(Bytes16 v)
{
    const uint8x16_t classes =
        vandq_u8(vqtbl1q_u8(vld1q_u8(nibble_tables.low), vandq_u8(v, vdupq_n_u8(0x0F))),
                 vqtbl1q_u8(vld1q_u8(nibble_tables.high), vshrq_n_u8(v, 4)));
    return first16(vtstq_u8(classes, classes));
}
#endif
