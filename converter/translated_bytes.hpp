// The bytes that running text translates, and the ways to find them 16 at a time.
#pragma once

#include "converter/char_class.hpp"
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

// What each special becomes. Most are fixed text (a few depend on whether they
// stand in a heading); a newline, a double quote and a backquote are decided
// where they stand.
enum class SpecialKind : unsigned char { none, fixed, newline, quote, backquote };

// A fixed translation, padded to 16 bytes so that it can be put in one store.
struct FixedText {
    alignas(16) unsigned char bytes[16];
    unsigned char len;
};

struct SpecialTables {
    SpecialKind kind[256];
    FixedText body[256];     // in running text
    FixedText heading[256];  // in a sectioning command's argument (no \verb there)
};

constexpr FixedText fixed_text(std::string_view s)
{
    FixedText t{};
    for (std::size_t i = 0; i < s.size(); ++i)
        t.bytes[i] = static_cast<unsigned char>(s[i]);
    t.len = static_cast<unsigned char>(s.size());
    return t;
}

constexpr SpecialTables make_special_tables()
{
    SpecialTables t{};
    auto fixed = [&t](unsigned char c, std::string_view body, std::string_view heading) {
        t.kind[c] = SpecialKind::fixed;
        t.body[c] = fixed_text(body);
        t.heading[c] = fixed_text(heading);
    };
    for (unsigned char c : {'#', '$', '%', '&', '_', '{', '}'}) {
        const char escaped[2] = {'\\', static_cast<char>(c)};
        fixed(c, {escaped, 2}, {escaped, 2});
    }
    for (unsigned char c : {'<', '>', '|'}) {
        const char math[3] = {'$', static_cast<char>(c), '$'};
        fixed(c, {math, 3}, {math, 3});
    }
    fixed('\\', "$\\backslash$", "$\\backslash$");
    fixed('^', "\\verb+^+", "{\\tt\\char`\\^}");
    fixed('~', "\\~{\\ }", "\\~{\\ }");
    t.kind['\n'] = SpecialKind::newline;
    t.kind['"'] = SpecialKind::quote;
    t.kind['`'] = SpecialKind::backquote;
    return t;
}

inline constexpr SpecialTables special_tables = make_special_tables();

constexpr bool tables_agree()
{
    for (int c = 0; c < 256; ++c)
        if (is_special[c] != (special_tables.kind[c] != SpecialKind::none))
            return false;
    return true;
}
static_assert(tables_agree(), "every special has a translation, and nothing else has");

// A double quote closes (two apostrophes) before white space and punctuation,
// and opens (two backquotes) before anything else.
constexpr std::array<bool, 256> make_closes_quote()
{
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = is_space(c) || is_punct(c);
    return table;
}

constexpr std::array<bool, 256> closes_quote = make_closes_quote();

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
// With SSE2 alone: the specials as ranges of bytes. Each special's lane is not
// zero.
inline Bytes16 special_lanes_ranges(Bytes16 v)
{
    Bytes16 hit = either16(equal16(v, splat16('\n')), within16(v, '"', '&'));
    hit = either16(hit, equal16(v, splat16('<')));
    hit = either16(hit, equal16(v, splat16('>')));
    hit = either16(hit, equal16(v, splat16('\\')));
    hit = either16(hit, within16(v, '^', '`'));
    return either16(hit, within16(v, '{', '~'));
}

// The index of the first special among the 16 bytes, 16 when there is none.
inline unsigned first_special_ranges(Bytes16 v) { return first16(special_lanes_ranges(v)); }
#endif

#if defined(LINETEX_VECTOR_SCAN)
// The nibble tables looked up for all 16 bytes at once (on x86-64 with SSSE3's
// byte shuffles, a third of the work of the ranges). Each special's lane is not
// zero.
LINETEX_LOOKUP_TARGET inline Bytes16 special_lanes_nibbles(Bytes16 v)
{
    return both16(lookup16(load16(nibble_tables.low), low_nibbles16(v)),
                  lookup16(load16(nibble_tables.high), high_nibbles16(v)));
}

LINETEX_LOOKUP_TARGET inline unsigned first_special_nibbles(Bytes16 v)
{
    return first_nonzero16(special_lanes_nibbles(v));
}
#endif
