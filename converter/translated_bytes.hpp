// The bytes that running text translates, and the ways to find them 16 at a time.
#pragma once

#include "converter/char_class.hpp"
#include "textio/vector.hpp"

#include <algorithm>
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

// What each special becomes, in two forms: most are fixed text (a few differ in
// a heading); a double quote's form is chosen by the byte after it, a
// backquote's by whether bold is open. A newline ends the line and is not looked
// up.
constexpr std::string_view bold_open_text = "{\\bf ";
constexpr std::string_view bold_close_text = "}";

// A translation of up to 15 bytes, padded to 16 so that it is put in one store;
// its last byte holds its length.
struct FixedText {
    alignas(16) unsigned char bytes[16];
    constexpr unsigned len() const { return bytes[15]; }
};
constexpr std::size_t fixed_text_most = sizeof(FixedText::bytes) - 1;

// Never defined: fixed_text reaches it only for a text longer than its store,
// and a call that is no constant expression stops the compile there.
void fixed_text_longer_than_its_store();

// Made only at compile time, so that no table holds a text cut short.
consteval FixedText fixed_text(std::string_view s)
{
    if (s.size() > fixed_text_most)
        fixed_text_longer_than_its_store();
    FixedText t{};
    for (std::size_t i = 0; i < s.size(); ++i)
        t.bytes[i] = static_cast<unsigned char>(s[i]);
    t.bytes[fixed_text_most] = static_cast<unsigned char>(s.size());
    return t;
}

// Each special has four rows in the tables, one for each form, its own row and
// the three after it: the row plus 1 where a double quote closes, plus 2 where
// bold stands open before a backquote. A row's forms differ only where its byte
// has them, so that a form is chosen by adding both without a look at the byte.
// Every other byte has row 0.
constexpr unsigned char forms = 4;
constexpr unsigned char closing_form = 1;
constexpr unsigned char bold_open_form = 2;
constexpr unsigned char newline_row = 1 * forms;
constexpr unsigned char quote_row = 2 * forms;
constexpr unsigned char backquote_row = 3 * forms;
constexpr unsigned char first_fixed_row = 4 * forms;
constexpr std::size_t rows = forms * (1 + text_specials.size());

struct SpecialTexts {
    unsigned char row[256];
    FixedText body[rows];     // in running text
    FixedText heading[rows];  // in a sectioning command's argument (no \verb there)
};

consteval SpecialTexts make_special_texts()
{
    SpecialTexts t{};
    // The four forms of a row; `bold` open selects the second pair.
    auto set = [&](unsigned char row, std::string_view text, std::string_view closing,
                   std::string_view bold, std::string_view bold_closing, bool heading) consteval {
        FixedText* const to = heading ? t.heading : t.body;
        to[row] = fixed_text(text);
        to[row + closing_form] = fixed_text(closing);
        to[row + bold_open_form] = fixed_text(bold);
        to[row + closing_form + bold_open_form] = fixed_text(bold_closing);
    };
    // A newline's row serves running text, where it ends a line and another follows.
    t.row[static_cast<unsigned char>('\n')] = newline_row;
    set(newline_row, "\r\n", "\r\n", "\r\n", "\r\n", false);
    unsigned char next_row = first_fixed_row;
    // A fixed special is the same text in every form, so that no path has to
    // know which form a row is read in.
    auto fixed = [&](unsigned char c, std::string_view body, std::string_view heading) consteval {
        t.row[c] = next_row;
        set(next_row, body, body, body, body, false);
        set(next_row, heading, heading, heading, heading, true);
        next_row += forms;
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
    t.row[static_cast<unsigned char>('"')] = quote_row;
    t.row[static_cast<unsigned char>('`')] = backquote_row;
    for (bool heading : {false, true}) {
        set(quote_row, "``", "''", "``", "''", heading);
        set(backquote_row, bold_open_text, bold_open_text, bold_close_text, bold_close_text, heading);
    }
    return t;
}

inline constexpr SpecialTexts special_texts = make_special_texts();

// The longest translation, for the stores that put several between two looks
// at the output's place.
constexpr unsigned longest_translation()
{
    unsigned most = 0;
    for (std::size_t r = 0; r < rows; ++r)
        most = std::max({most, special_texts.body[r].len(), special_texts.heading[r].len()});
    return most;
}

constexpr bool tables_agree()
{
    for (int c = 0; c < 256; ++c)
        if (is_special[c] != (special_texts.row[c] != 0))
            return false;
    return true;
}
static_assert(tables_agree(), "every special has a translation, and nothing else has");

// A double quote closes (two apostrophes) before white space and punctuation,
// and opens (two backquotes) before anything else.
constexpr std::array<unsigned char, 256> make_closes_quote()
{
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = is_space(c) || is_punct(c);
    return table;
}

constexpr std::array<unsigned char, 256> closes_quote = make_closes_quote();

// The same set as ranges of bytes, for the vector paths (quote_forms16).
struct ByteRange {
    unsigned char low, high;
};
constexpr ByteRange closing_ranges[] = {{0x09, 0x0D}, {0x20, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60},
                                        {0x7B, 0x7E}};

constexpr bool closes_are_ranges()
{
    for (int c = 0; c < 256; ++c) {
        bool in_ranges = false;
        for (const ByteRange r : closing_ranges)
            in_ranges = in_ranges || (c >= r.low && c <= r.high);
        if (in_ranges != (closes_quote[c] != 0))
            return false;
    }
    return true;
}
static_assert(closes_are_ranges(), "a quote closes before the same bytes in every path");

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
LINETEX_LOOKUP_TARGET inline Bytes16 nibble_lanes16(Bytes16 v, const NibbleTables& t)
{
    return both16(lookup16(load16(t.low), low_nibbles16(v)), lookup16(load16(t.high), high_nibbles16(v)));
}

LINETEX_LOOKUP_TARGET inline Bytes16 special_lanes_nibbles(Bytes16 v) { return nibble_lanes16(v, nibble_tables); }

LINETEX_LOOKUP_TARGET inline unsigned first_special_nibbles(Bytes16 v)
{
    return first_of(nonzero_lanes16(special_lanes_nibbles(v)));
}
#endif
