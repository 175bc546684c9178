// The bytes that running text translates, and the ways to find them 16 at a time.
#pragma once

#include "textio/scan.hpp"

#include <array>
#include <string_view>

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
#endif

#if defined(LINETEX_VECTOR_SCAN)
// The nibble tables looked up for all 16 bytes at once (on x86-64 with SSSE3's
// byte shuffles, a third of the work of the ranges); returns the index of the
// first special, 16 when there is none.
LINETEX_LOOKUP_TARGET inline unsigned first_special_nibbles(Bytes16 v)
{
    const Bytes16 classes = both16(lookup16(load16(nibble_tables.low), low_nibbles16(v)),
                                   lookup16(load16(nibble_tables.high), high_nibbles16(v)));
    return first_nonzero16(classes);
}
#endif
