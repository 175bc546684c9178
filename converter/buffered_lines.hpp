// The loop over the lines the input already holds whole, which each vector
// kernel set (kernels/) is made of: it keeps its places in the input and the
// output in registers, since on short lines (blank lines, one-byte headings,
// short rows) the calls and stores of handling one line at a time are most of
// the cost. What each line is and becomes is line_rules.hpp's (as for
// handle_line); this loop keeps only where it stands and how it moves. It stops
// at a line that needs another group (a verbatim block or a table opened or
// closed), which its caller opens before it goes on, and at a line that would
// wait for a read, which is left to handle_line; a text line longer than the
// buffered bytes is read on.
//
// A kernel set K gives the loop its ways with 16 and 64 bytes:
//   K::special_lanes(v)      the specials among 16 bytes, as lanes not zero;
//   K::window_specials(p), K::window_newlines(p)
//                            the specials (newlines) among 64 bytes, a bit each;
//   K::copy64(d, p)          64 bytes copied, of which the caller counts some;
//   K::dense_after_plain     whether a window after a plain one is looked at for
//                            dense specials;
//   K::dense_windows         whether dense windows are put from one table, and then
//                            K::window_masks, K::put_entries, K::put_windows, and
//                            K::counts_bits (whether it counts specials by a
//                            population count), K::table_one_in (a window is put
//                            every byte from the table when one byte in so many
//                            or more is marked, else a special at a time).
// Windows16<K> gives the 64-byte ways from special_lanes, 16 bytes at a time.
#pragma once

#include "converter/char_class.hpp"
#include "converter/internal.hpp"
#include "converter/translated_bytes.hpp"

#if defined(LINETEX_VECTOR_SCAN)

#include <algorithm>
#include <cstdint>
#include <iterator>

// Each kernel file that includes this compiles a copy of its own, in its
// instruction set.
namespace {

// The newline as output, and sixteen of them for a run of blank lines.
alignas(16) constexpr unsigned char crlf16[32] = {
    '\r', '\n', '\r', '\n', '\r', '\n', '\r', '\n', '\r', '\n', '\r', '\n', '\r', '\n', '\r', '\n',
    '\r', '\n', '\r', '\n', '\r', '\n', '\r', '\n', '\r', '\n', '\r', '\n', '\r', '\n', '\r', '\n'};

inline unsigned char* put_crlf(unsigned char* d)
{
    d[0] = '\r';
    d[1] = '\n';
    return d + 2;
}

inline unsigned char* put_fixed(unsigned char* d, const FixedText& t)
{
    // Its bytes and its length read from one address, made once (the compiler
    // would make one for each from the row).
    const FixedText* at = &t;
    asm("" : "+r"(at));
    store16(d, load16(at->bytes));
    return d + at->len();
}

// The sectioning commands, each padded for one store.
struct SectioningTexts {
    FixedText of[std::size(sectioning_commands)];
};

consteval SectioningTexts make_sectioning_texts()
{
    SectioningTexts t{};
    for (std::size_t i = 0; i < std::size(sectioning_commands); ++i)
        t.of[i] = fixed_text(sectioning_commands[i]);
    return t;
}

constexpr SectioningTexts sectioning_texts = make_sectioning_texts();

// Where the loop stands; written back to the streams when it stops.
struct LoopPlaces {
    const unsigned char* p;  // the next input byte
    const unsigned char* e;  // one past the last buffered byte
    unsigned char* d;        // where the next output byte goes
    // The last byte put was a newline. True at every line's start (the line
    // before ended, or nothing was put); inside a line it may lag, since the rest
    // of the line puts bytes (each byte of text puts one at least) before anything
    // reads it: only where a line ends must it be right.
    bool line_ended;
    bool in_bold;
};

// How a piece of work ended.
enum class LineTaken {
    whole,  // the whole line, its newline included
    cut,    // the buffered bytes ended first: p is where the rest of the line starts
};

// Bytes a 16-byte step may look at from where it stands: the 16, the one after
// them (a double quote's form, whether a space starts a verbatim line) and one
// more (whether the line after a newline is text). A wider reach, like any
// bound that sends bytes to the slower paths, gives the same bytes; a narrower
// one lets a step decide by a byte not yet read.
constexpr std::ptrdiff_t step_reach = 18;

// Running text is looked at 64 bytes at a time; a window needs the two bytes
// after it buffered too.
constexpr std::ptrdiff_t window = 64;
constexpr std::ptrdiff_t window_reach = window + 2;

// The ways with 64 bytes, 16 bytes at a time, for a set whose widest step is
// 16 bytes.
template <class K>
struct Windows16 {
    // The specials among the 64 bytes from p, a bit each.
    [[gnu::always_inline]] static std::uint64_t window_specials(const unsigned char* p)
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= std::uint64_t{lane_bits16(nonzero16(K::special_lanes(load16(p + 16 * i))))} << (16 * i);
        return bits;
    }

    // The newlines among the 64 bytes from p, a bit each.
    [[gnu::always_inline]] static std::uint64_t window_newlines(const unsigned char* p)
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= std::uint64_t{lane_bits16(equal16(load16(p + 16 * i), splat16('\n')))} << (16 * i);
        return bits;
    }

    // Copies 64 bytes, of which the caller counts those it needs.
    [[gnu::always_inline]] static void copy64(unsigned char* d, const unsigned char* p)
    {
        for (int i = 0; i < 4; ++i)
            store16(d + 16 * i, load16(p + 16 * i));
    }
};


// Sixteen bytes of lines of one kind turned into output where they stand: each
// newline (`nl`) plus `cr_step` is a CR, and the control code after it
// (`start`) less `code_step` becomes the newline.
inline Bytes16 crlf_in_place16(Bytes16 v, Bytes16 nl, Bytes16 start, Bytes16 cr_step, Bytes16 code_step)
{
    return minus16(plus16(v, both16(nl, cr_step)), both16(start, code_step));
}

// What a newline takes to become a CR, and what a control code `code` gives
// up to become the newline.
inline Bytes16 cr_step16() { return splat16('\r' - '\n'); }
inline Bytes16 code_step16(unsigned char code) { return splat16(static_cast<unsigned char>(code - '\n')); }

// Makes a and b values the compiler must keep (in registers, or on the stack
// where a loop reads them as operands) rather than constants it may build
// again on each turn of a loop: three instructions each on x86, where GCC
// does that in the text loop's 16-byte step.
inline void held16(Bytes16& a, Bytes16& b)
{
#if defined(__SSE2__)
    asm("" : "+x"(a), "+x"(b));
#else
    asm("" : "+w"(a), "+w"(b));
#endif
}

// What sixteen backquotes become, with bold closed before them and with bold
// open: eight bold groups, or a close, seven groups and an open; 48 bytes both.
struct BackquotePairs {
    alignas(16) unsigned char form[2][48];
};

constexpr BackquotePairs make_backquote_pairs()
{
    BackquotePairs t{};
    for (unsigned bold = 0; bold < 2; ++bold) {
        std::size_t n = 0;
        unsigned open = bold;
        for (int i = 0; i < 16; ++i, open ^= 1u) {
            const std::string_view text = open != 0 ? bold_close_text : bold_open_text;
            for (char c : text)
                t.form[bold][n++] = static_cast<unsigned char>(c);
        }
    }
    return t;
}

constexpr BackquotePairs backquote_pairs_table = make_backquote_pairs();
constexpr const unsigned char* backquote_pairs[2] = {backquote_pairs_table.form[0],
                                                     backquote_pairs_table.form[1]};
static_assert(bold_open_text.size() + bold_close_text.size() == 6, "eight groups fill 48 bytes");

// The lanes whose byte a double quote closes before: white space and
// punctuation.
inline Bytes16 closes_quote16(Bytes16 after)
{
    const auto in = [after](const ByteRange& r) { return within16(after, r.low, r.high); };
    static_assert(std::size(closing_ranges) == 5, "all ranges taken");
    Bytes16 closes = either16(in(closing_ranges[0]), in(closing_ranges[1]));
    closes = either16(closes, either16(in(closing_ranges[2]), in(closing_ranges[3])));
    return either16(closes, in(closing_ranges[4]));
}

// The forms of sixteen double quotes, each chosen by the byte after it (in
// `after`): two apostrophes before white space and punctuation, else two
// backquotes; one byte of each pair.
inline Bytes16 quote_forms16(Bytes16 after)
{
    return plus16(splat16('`'),
                  both16(closes_quote16(after), splat16(static_cast<unsigned char>('\'' - '`'))));
}

// Where specials stand close among the letters (every few bytes), a window is
// put from one table that holds every byte's translation, each in one store:
// cheaper than taking its specials one by one. A byte's entry is its own (one
// byte long for a plain one) or, at 256 past it, its other form: a closing
// quote, a bold group's close, and nothing for the space that starts a text
// line after a newline.
struct ByteText {
    alignas(32) unsigned char bytes[16];
    std::uint64_t len;  // a word, so that it is added to the place as it stands
};

struct ByteTexts {
    ByteText of[512];
};

constexpr ByteTexts make_byte_texts()
{
    ByteTexts t{};
    auto set = [&t](unsigned at, const FixedText& text) {
        for (int i = 0; i < 16; ++i)
            t.of[at].bytes[i] = text.bytes[i];
        t.of[at].len = text.len();
    };
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned row = special_texts.row[c];
        if (row == 0) {
            t.of[c].bytes[0] = static_cast<unsigned char>(c);
            t.of[c].len = 1;
        } else {
            set(c, special_texts.body[row]);
            set(256 + c, special_texts.body[row + (c == '`' ? bold_open_form : closing_form)]);
        }
    }
    set(256 + ' ', fixed_text(""));
    return t;
}

// The bytes before which a double quote closes, as nibble tables (the same
// lookup as the specials'): the high nibbles below 8 a bit each.
constexpr NibbleTables make_closing_nibbles()
{
    NibbleTables t{};
    for (unsigned h = 0; h < 8; ++h)
        t.high[h] = static_cast<unsigned char>(1u << h);
    for (unsigned c = 0; c < 128; ++c)
        if (closes_quote[c] != 0)
            t.low[c & 15] = static_cast<unsigned char>(t.low[c & 15] | (1u << (c >> 4)));
    return t;
}

inline constexpr NibbleTables closing_nibbles = make_closing_nibbles();

constexpr bool closing_nibbles_agree()
{
    for (unsigned c = 0; c < 256; ++c)
        if (((closing_nibbles.low[c & 15] & closing_nibbles.high[c >> 4]) != 0) != (closes_quote[c] != 0))
            return false;
    return true;
}
static_assert(closing_nibbles_agree(), "a quote closes before the same bytes in every path");


// A window is put from the table when this many of its specials (those not
// after another: a run has its own ways) are left in it; after a window put
// from it, when half as many are: turning back to the specials one by one
// costs more than the table does on them.
constexpr int dense_specials = 8;
constexpr int dense_specials_after_dense = dense_specials / 2;

alignas(64) inline constexpr ByteTexts byte_texts = make_byte_texts();
static_assert(byte_texts.of[unsigned{'"'}].len == 2 && byte_texts.of[256 + unsigned{'`'}].len == 1 &&
                  byte_texts.of[unsigned{'\n'}].len == 2,
              "each form in its place");


// Each bit set where an odd number of the bits up to it are.
inline std::uint64_t prefix_parity(std::uint64_t x)
{
    for (int shift = 1; shift < 64; shift *= 2)
        x ^= x << shift;
    return x;
}

// What a window's put needs to know of its bytes, a bit each: the newlines,
// double quotes and backquotes, where a text line's space follows (a space
// next, not two), and where a double quote closes (white space or punctuation
// next).
struct WindowMasks {
    std::uint64_t newlines, quotes, backquotes, text_follows, closes_after;
};

// Each byte's entry from `first` to `stop` (rounded out to whole steps): its
// place in byte_texts, 256 entries on for its other form.
static_assert(sizeof(ByteText) == 32, "an entry's place is the byte shifted by 5");

// Where a window's put stopped: the next input byte, the next output byte,
// the bold, and whether the last byte put was a newline.
struct WindowPut {
    const unsigned char* p;
    unsigned char* d;
    unsigned bold;
    bool ended;
};

// Puts the window at `base` (its specials in `specials`) from p on, up to the
// newline that ends the text (a newline not followed by a text line's space),
// or to the window's end. A newline inside puts CR LF and the text line's space
// after it nothing.
template <class K>
[[gnu::always_inline]] inline WindowPut put_window_in(const unsigned char* base, const unsigned char* p,
                                                      std::uint64_t specials, unsigned char* d,
                                                      Output& out, unsigned bold, bool ended)
{
    const WindowMasks m = K::window_masks(base);
    const std::uint64_t newlines = m.newlines, quotes = m.quotes;
    const auto first = static_cast<unsigned>(p - base);
    std::uint64_t range = ~std::uint64_t{0} << first;
    // The text ends at a newline that no text line's space follows.
    const std::uint64_t line_ends = newlines & ~m.text_follows & range;
    const unsigned stop = line_ends != 0 ? static_cast<unsigned>(__builtin_ctzll(line_ends)) : 64;
    if (stop == first)
        return {p, d, bold, ended};
    if (stop < 64)
        range &= ~(~std::uint64_t{0} << stop);
    // The other form: a quote before white space or punctuation, a backquote
    // when bold stands open before it, the space after a newline.
    std::uint64_t other_form = (newlines & range) << 1 | (quotes & m.closes_after);
    if (const std::uint64_t taken = m.backquotes & range; taken != 0) {
        const std::uint64_t odd_up_to = prefix_parity(taken);
        const std::uint64_t open_before = odd_up_to ^ taken ^ (bold != 0 ? ~std::uint64_t{0} : 0);
        other_form |= taken & open_before;
        // The parity of them all is the last bit's.
        bold ^= static_cast<unsigned>(odd_up_to >> 63);
    }
    other_form &= range;
    alignas(64) std::uint16_t entry[64];
    K::put_entries(base, first, stop, other_form, entry);
    const auto* const table = reinterpret_cast<const unsigned char*>(byte_texts.of);
    auto put = [&](const std::uint16_t* x) {
        const auto* const t = reinterpret_cast<const ByteText*>(table + *x);
        store16(d, load16(t->bytes));
        d += t->len;
    };
    // The bytes that are not put as they stand: the specials, and the spaces
    // that put nothing.
    std::uint64_t marks = (specials | other_form) & range;
    if (static_cast<unsigned>(__builtin_popcountll(marks)) * K::table_one_in >= stop - first) {
        // Many of them: every byte from the table, eight within the output's reach.
        const std::uint16_t* e = entry + first;
        const std::uint16_t* const e_stop = entry + stop;
        for (; e_stop - e >= 8; e += 8) {
            for (int k = 0; k < 8; ++k)
                put(e + k);
            d = output_past(out, d);
        }
        for (; e < e_stop; ++e)
            put(e);
    } else {
        // Else the plain bytes before each in one store.
        const unsigned char* q = base + first;
        while (marks != 0) {
            const unsigned i = static_cast<unsigned>(__builtin_ctzll(marks));
            marks &= marks - 1;
            // Most gaps are short where specials stand close.
            store16(d, load16(q));
            if (base + i - q > 16)
                K::copy64(d + 16, q + 16);
            d += base + i - q;
            put(entry + i);
            q = base + i + 1;
            d = output_past(out, d);
        }
        K::copy64(d, q);
        d += base + stop - q;
    }
    const unsigned last = stop - 1;
    const bool newline_last = (newlines >> last & 1) != 0;
    // A newline last in the window: its text line's space is passed over too.
    return {base + stop + newline_last, output_past(out, d), bold,
            newline_last || (other_form >> last & 1 && base[last] == ' ')};
}

// Where a run of dense windows stopped: as for one, and the window the loop
// goes on with (unless the buffered bytes ran short: `done`).
struct WindowsPut {
    WindowPut put;
    const unsigned char* base;
    std::uint64_t specials;
    bool done;
};


// Whether a window's specials (from where the loop stands) are dense enough to
// be put from the table: `least` of them, not counting those after
// another. Without a population count (SSSE3) the bits are cleared one by
// one, since a call would cost the loop over plain windows its vector
// registers.
template <class K, int least = dense_specials>
inline bool dense(std::uint64_t specials)
{
    std::uint64_t starts = specials & ~(specials << 1);
    if constexpr (K::counts_bits)
        return __builtin_popcountll(starts) >= least;
    for (int i = 1; i < least; ++i)
        starts &= starts - 1;
    return starts != 0;
}

// Dense windows one after another, up to one that is not.
template <class K>
[[gnu::always_inline]] inline WindowsPut put_windows_in(const unsigned char* base, const unsigned char* p,
                                                        std::uint64_t specials,
                                                        const unsigned char* window_last, unsigned char* d,
                                                        Output& out, unsigned bold, bool ended)
{
    for (;;) {
        const WindowPut put = put_window_in<K>(base, p, specials, d, out, bold, ended);
        if (put.p - base < window)
            return {put, base, specials & ~std::uint64_t{0} << (put.p - base), false};
        if (put.p > window_last)
            return {put, base, 0, true};
        base = p = put.p;
        d = put.d;
        bold = put.bold;
        ended = put.ended;
        specials = K::window_specials(base);
        if (!dense<K, dense_specials_after_dense>(specials))
            return {put, base, specials, false};
    }
}


// Where a run of specials stopped in the input and the output.
struct RunEnd {
    const unsigned char* p;
    unsigned char* d;
};

// Fixed specials from p on, eight at a time while eight in a row are: their
// translations looked up all at once, then put one after another (one at a
// time, each lookup waits for the last put). Out of line, so that the loop
// that calls it keeps its registers (its places too: they come back as a
// value).
[[gnu::noinline]] RunEnd put_fixed_by_eight(const unsigned char* p, const unsigned char* last,
                                             unsigned char* d, Output& out, const FixedText* texts)
{
    while (p <= last) {
        unsigned rows8[8];
        bool fixed8 = true;
        for (int i = 0; i < 8; ++i) {
            rows8[i] = special_texts.row[p[i]];
            fixed8 &= rows8[i] >= first_fixed_row;
        }
        if (!fixed8)
            break;
        for (int i = 0; i < 8; ++i)
            d = put_fixed(d, texts[rows8[i]]);
        d = output_past(out, d);
        p += 8;
    }
    return {p, d};
}

// Whether a window of running text is put from the table (where the set
// has that way).
template <TextPlace place, class K>
[[gnu::always_inline]] inline bool dense_window([[maybe_unused]] std::uint64_t specials)
{
    if constexpr (place == TextPlace::body && K::dense_windows)
        return dense<K>(specials);
    return false;
}

// The tables the text loop reads, copies of the format's own in one object:
// one register holds the address of them all, where the loop has none to
// spare for a second. `is_newline` tells a newline by a look-up rather than a
// test of its row, which would need a register more (the loop over the
// mixed document makes 2% fewer instructions so; in a heading, which ends at
// its first newline, the test is cheaper).
struct LoopTables {
    SpecialTexts special;
    unsigned char closes[256];
    unsigned char is_newline[256];
};

consteval LoopTables make_loop_tables()
{
    LoopTables t{special_texts, {}, {}};
    for (int c = 0; c < 256; ++c) {
        t.closes[c] = closes_quote[c];
        t.is_newline[c] = special_texts.row[c] == newline_row;
    }
    return t;
}

alignas(64) inline constexpr LoopTables loop_tables = make_loop_tables();

// How often each way out of a step of translate_buffered is taken, told to
// the compiler, which lays out the blocks and chooses what to keep in
// registers by them. They began as GCC's own guesses for the loop written in
// one piece (its gotos and loop exits) and, for the tests of a step's result,
// the sum of the ways into that result; since then they are settled by
// measuring, each column on its own build: a run's odds moved when whether a
// run follows came to be read from the window's bits. Left to guess on the
// split loop, GCC took up to 5% more instructions on whole kinds of input
// (callgrind, bench/generate's kinds); a change here, or to the loop's body,
// wants those counts measured again on the AVX2 and the SSSE3 builds. The
// sets that look for dense windows after plain ones (AVX2) have one way out
// more there, and SSSE3's test of density is a loop of its own, hence two
// columns.
template <TextPlace place, class K>
struct StepOdds {
    static constexpr bool wide = K::dense_after_plain;
    // A line's end, a window past the buffered bytes, a run of windows cut.
    static constexpr double seldom_in_body = wide ? 0.02 : 0.022;
    static constexpr double seldom = place == TextPlace::heading ? 0.0366 : seldom_in_body;
    static constexpr double dense_cut = 0.022;
    static constexpr double plain_to_dense = wide ? 0.06 : 0.02;
    // A window with no special left; a special followed by a special, one
    // that starts a run, a run going on, a run's fixed specials and its
    // quotes, a run ending inside its window.
    static constexpr double plain = wide ? 0.45 : 0.5;
    static constexpr double run = wide ? 0.5 : 0.45;
    static constexpr double run_starts = wide ? 0.93 : 0.9;
    static constexpr double run_goes_on = 0.89;
    static constexpr double run_fixed = wide ? 0.9 : 0.85;
    static constexpr double run_quote = 0.7;
    static constexpr double run_in_window = wide ? 0.7 : 0.73;
    // The tests of the steps' results in the loop.
    static constexpr double short_step = wide ? 0.35 : 0.22;
    static constexpr double start_cut = place == TextPlace::heading ? 0.5112 : 0.02;
    static constexpr double dense_step_cut = 0.01;
    static constexpr double plain_step_out = wide ? 0.057 : 0.042;
    static constexpr double run_step_out = wide ? 0.01 : 0.0032;
    static constexpr double out_cut = wide ? 0.25 : 0.5;
    static constexpr double out_short = wide ? 0.3 : 0.995;
};

// Translates running text from p up to and including its newline, and in the
// body the text lines after it as long as they follow (a space, then no
// second space). Sixty-four bytes at a time: the specials of a window found as
// bits, each put from the table with the plain bytes before it in one store;
// sixteen bytes holding only short text lines go in one store. `backquote` is
// set when a backquote was among the bytes (a heading closes its bold then).
// Cut when fewer than window_reach bytes are buffered past p.
template <TextPlace place, class K>
[[gnu::always_inline]] inline LineTaken translate_buffered(LoopPlaces& pos, Output& out, bool& backquote,
                                                       bool after_code = true)
{
    const unsigned char* p = pos.p;
    // The last places a step and a window may start from.
    const unsigned char* const last = pos.e - step_reach;
    const unsigned char* const window_last = pos.e - window_reach;
    unsigned char* d = pos.d;
    unsigned bold = pos.in_bold;
    // Whether the last byte put was a newline.
    bool ended = pos.line_ended;
    const auto& texts = place == TextPlace::heading ? loop_tables.special.heading : loop_tables.special.body;
    using Odds = StepOdds<place, K>;
    const Bytes16 newline = splat16('\n');
    const Bytes16 space = splat16(' ');
    // The steps of crlf_in_place16 for text lines, made once.
    Bytes16 cr_step = cr_step16();
    Bytes16 code_step = code_step16(' ');
    held16(cr_step, code_step);
    // Whether the lines are short: only then may sixteen bytes hold whole
    // lines, and the try is worth its cost. The try looks at the byte before p,
    // which must be the line's control code, or plain text.
    bool short_lines = after_code;
    // The window the loop stands in, and its specials from p on.
    const unsigned char* base = p;
    std::uint64_t specials = 0;
    // The newlines taken one by one since the last plain window.
    unsigned newlines_taken = 0;
    // The row of the special after the one just put, and whether one of the
    // window's specials follows it.
    unsigned next = 0;
    bool run_follows = false;
    // The specials of the window at ahead_at, found before the loop reaches it.
    std::uint64_t ahead = 0;
    const unsigned char* ahead_at = nullptr;

    // What the loop does after a step.
    enum class AfterStep { go_on, line_done, cut, next_window, short_lines };

    // Sixteen bytes with no special but newlines, each followed by a text
    // line's space, in one store. (p never stands just after a newline here.)
    auto put_short_lines = [&]() __attribute__((always_inline)) -> AfterStep {
        while (p <= last) {
            const Bytes16 v = load16(p);
            const Bytes16 nl = equal16(v, newline);
            const auto newlines = lanes16(nl);
            // Sixteen bytes without a line's end: the lines are long after all.
            if (newlines == 0) {
                short_lines = false;
                break;
            }
            if (nonzero_lanes16(K::special_lanes(v)) != newlines)
                break;
            const Bytes16 start = equal16(load16(p - 1), newline);
            const auto next_space = lanes16(equal16(load16(p + 1), space));
            const auto text_start = lanes16(equal16(v, space)) & ~next_space;
            if ((lanes16(start) & ~text_start) != 0)
                break;
            store16(d, crlf_in_place16(v, nl, start, cr_step, code_step));
            d = output_past(out, d + 16);
            p += 16;
            if (p[-1] != '\n') {
                ended = p[-2] == '\n';
                continue;
            }
            // The CR went out last: the LF ends the line.
            *d++ = '\n';
            d = output_past(out, d);
            ended = true;
            // Ending the run here is always right (lines_in takes the next
            // line); going on into a text line only saves the trip.
            if (p[0] != ' ' || p[1] == ' ')
                return AfterStep::line_done;
            ++p;
        }
        return AfterStep::go_on;
    };

    // Where specials stand close together, windows are put from the table,
    // each up to the newline that ends the text. How close they stand is
    // looked at once a window.
    auto put_dense_windows = [&]() __attribute__((always_inline)) -> AfterStep {
        if constexpr (place == TextPlace::body && K::dense_windows) {
            if (dense_window<place, K>(specials)) {
                const WindowsPut put = K::put_windows(base, p, specials, window_last, d, out, bold, ended);
                p = put.put.p;
                d = put.put.d;
                bold = put.put.bold;
                ended = put.put.ended;
                if (__builtin_expect_with_probability(put.done, 1, Odds::dense_cut))
                    return AfterStep::cut;
                base = put.base;
                specials = put.specials;
            }
        }
        return AfterStep::go_on;
    };

    // The rest of the window is plain, and the windows after it that are
    // (p may stand one past it, after a newline's control code).
    auto put_plain_windows = [&]() __attribute__((always_inline)) -> AfterStep {
        while (__builtin_expect_with_probability(specials == 0, 1, Odds::plain)) {
            K::copy64(d, p);
            base += window;
            // When none of it was left to copy, the last thing put was a
            // special: a newline when it stands two bytes back.
            ended = p >= base && p[-2] == '\n';
            d = output_past(out, d + (p < base ? base - p : 0));
            p = p < base ? base : p;
            if (__builtin_expect_with_probability(base > window_last, 1, Odds::seldom))
                return AfterStep::cut;
            // Many newlines taken one by one make the next step the 16-byte
            // one (a guess at speed: either step gives the same bytes).
            if (place == TextPlace::body &&
                __builtin_expect_with_probability(newlines_taken > 3, 1, Odds::seldom_in_body)) {
                short_lines = true;
                return AfterStep::short_lines;
            }
            newlines_taken = 0;
            specials = ahead_at == base ? ahead : K::window_specials(base);
            // The next window's specials, found while this one's are taken:
            // ready when the branch above turns at this window's end.
            ahead = K::window_specials(base + window);
            ahead_at = base + window;
            if (K::dense_after_plain &&
                __builtin_expect_with_probability(dense_window<place, K>(specials), 1, Odds::plain_to_dense))
                return AfterStep::next_window;
        }
        return AfterStep::go_on;
    };

    // The next special, with the plain bytes before it. Every special alike,
    // without a branch: a newline puts CR LF and takes the space of the text
    // line after it too; a quote's form is chosen by the byte after it, a
    // backquote's by the bold it closes or opens. The special and the two
    // bytes after it are read one by one, and the places and rows are kept
    // 64-bit: a read is then one instruction and no index is widened (taking
    // one 32-bit load apart cost the loop about 5% more instructions).
    auto put_special = [&]() __attribute__((always_inline)) -> AfterStep {
        const auto at = static_cast<std::size_t>(__builtin_ctzll(specials));
        const unsigned char* const s = base + at;
        specials &= specials - 1;
        K::copy64(d, p);
        d += s - p;
        const std::size_t row = loop_tables.special.row[s[0]];
        std::size_t is_newline = place == TextPlace::heading ? std::size_t{row == newline_row}
                                                             : std::size_t{loop_tables.is_newline[s[0]]};
        // Kept a value, so that the compiler does not branch on it (newlines
        // and other specials come in no order a predictor can learn).
        asm("" : "+r"(is_newline));
        newlines_taken += is_newline;
        // The line ends here and the next is not text (or this is a heading):
        // a newline not followed by a space, or followed by two. Ending at a
        // text line too would only be slower.
        const std::size_t line_ends =
            place == TextPlace::heading ? is_newline
                                        : is_newline & (std::size_t{s[1] != ' '} | std::size_t{s[2] == ' '});
        if (__builtin_expect_with_probability(line_ends != 0, 1, Odds::seldom)) {
            p = s + 1;
            if (place == TextPlace::body) {
                d = output_past(out, put_crlf(d));
                ended = true;
            }
            return AfterStep::line_done;
        }
        const unsigned is_backquote = row == backquote_row;
        // Both forms' parts added whatever the byte: its row's forms tell.
        const std::size_t form =
            std::size_t{loop_tables.closes[s[1]]} * closing_form + std::size_t{bold} * bold_open_form;
        bold ^= is_backquote;
        if (place == TextPlace::heading)
            backquote |= is_backquote;
        d = output_past(out, put_fixed(d, texts[row + form]));
        p = s + 1 + is_newline;
        // Whether the next byte is one of the window's specials (one in the
        // next window starts its run from there).
        run_follows = (specials >> ((at + 1 + is_newline) & 63) & 1) != 0;
        return AfterStep::go_on;
    };

    // Specials in a row (quotes, dense specials) taken one after another,
    // after the one just put, when the next byte is a special and no newline.
    auto put_run_of_specials = [&]() __attribute__((always_inline)) -> AfterStep {
        if (!__builtin_expect_with_probability(run_follows, 1, Odds::run))
            return AfterStep::go_on;
        next = loop_tables.special.row[*p];
        // Both tests at once, as one branch.
        if (!__builtin_expect_with_probability((next > newline_row) & (p <= window_last), 1, Odds::run_starts))
            return AfterStep::go_on;
        do {
            if (__builtin_expect_with_probability(next >= first_fixed_row, 1, Odds::run_fixed)) {
                const RunEnd after = put_fixed_by_eight(p, window_last, d, out, texts);
                p = after.p;
                d = after.d;
                next = loop_tables.special.row[*p];
                if ((next < first_fixed_row) | (p > window_last))
                    continue;
                d = put_fixed(d, texts[next]);
            } else if (__builtin_expect_with_probability(next == quote_row, 1, Odds::run_quote)) {
                // Sixteen quotes in a row: each one's form from the byte after it.
                // (Both tests as one branch; the load stays within the bytes
                // buffered past window_last.)
                while ((p + 16 <= window_last) & all16(equal16(load16(p), splat16('"')))) {
                    const Bytes16 q = quote_forms16(load16(p + 1));
                    store16(d, interleave_low16(q, q));
                    store16(d + 16, interleave_high16(q, q));
                    d = output_past(out, d + 32);
                    p += 16;
                }
                if (*p != '"') {
                    next = loop_tables.special.row[*p];
                    continue;
                }
                d = put_fixed(d, texts[quote_row + loop_tables.closes[p[1]] * closing_form]);
            } else {
                if (place == TextPlace::heading)
                    backquote = true;
                // Sixteen backquotes in a row: eight bold groups, closed and
                // opened as bold stands, in three stores; bold is as before.
                // (A lone backquote, as in bold words, is told by the byte after
                // it before any load of sixteen.)
                if (p[1] == '`') {
                    const unsigned char* const pairs = backquote_pairs[bold];
                    while (all16(equal16(load16(p), splat16('`'))) && p + 16 <= window_last) {
                        store16(d, load16(pairs));
                        store16(d + 16, load16(pairs + 16));
                        store16(d + 32, load16(pairs + 32));
                        d = output_past(out, d + 48);
                        p += 16;
                    }
                }
                if (*p != '`') {
                    next = loop_tables.special.row[*p];
                    continue;
                }
                d = put_fixed(d, texts[backquote_row + bold * bold_open_form]);
                bold ^= 1;
            }
            d = output_past(out, d);
            ++p;
            next = loop_tables.special.row[*p];
        } while (
            __builtin_expect_with_probability((next > newline_row) & (p <= window_last), 1, Odds::run_goes_on));
        ended = false;
        // The run took specials of the window, or went past it.
        if (__builtin_expect_with_probability(p - base < window, 1, Odds::run_in_window)) {
            specials &= ~std::uint64_t{0} << (p - base);
            return AfterStep::go_on;
        }
        if (__builtin_expect_with_probability(p > window_last, 1, Odds::seldom))
            return AfterStep::cut;
        base = p;
        specials = K::window_specials(base);
        if (__builtin_expect_with_probability(dense_window<place, K>(specials), 1, Odds::seldom_in_body))
            return AfterStep::next_window;
        return AfterStep::go_on;
    };

    // The steps in turn, up to the line's end or the end of what is buffered;
    // each says where the loop goes on.
    auto translate = [&]() __attribute__((always_inline)) -> LineTaken {
        for (;;) {
            if (place == TextPlace::body && __builtin_expect_with_probability(short_lines, 1, Odds::short_step) &&
                put_short_lines() == AfterStep::line_done)
                return LineTaken::whole;
            // Then 64 bytes at a time: their specials found as bits, each taken in
            // turn with the plain bytes before it (64 bytes stored, those before it
            // counted), its translation from the table without a branch.
            if (__builtin_expect_with_probability(p > window_last, 1, Odds::start_cut))
                return LineTaken::cut;
            base = p;
            specials = K::window_specials(base);
            newlines_taken = 0;
            for (;;) {
                if (__builtin_expect_with_probability(put_dense_windows() == AfterStep::cut, 1,
                                                      Odds::dense_step_cut))
                    return LineTaken::cut;
                AfterStep then;
                for (;;) {
                    then = put_plain_windows();
                    if (__builtin_expect_with_probability(then != AfterStep::go_on, 1, Odds::plain_step_out))
                        break;
                    if (__builtin_expect_with_probability(put_special() == AfterStep::line_done, 1,
                                                          Odds::seldom))
                        return LineTaken::whole;
                    then = put_run_of_specials();
                    if (__builtin_expect_with_probability(then != AfterStep::go_on, 1, Odds::run_step_out))
                        break;
                }
                if (__builtin_expect_with_probability(then == AfterStep::cut, 1, Odds::out_cut))
                    return LineTaken::cut;
                if (__builtin_expect_with_probability(then == AfterStep::short_lines, 1, Odds::out_short))
                    break;
            }
        }
    };

    const LineTaken taken = translate();
    pos.p = p;
    pos.d = d;
    pos.in_bold = bold != 0;
    pos.line_ended = ended;
    return taken;
}

// Copies the line from p, its newline included, when its newline is buffered;
// plain_lines leaves it at most 16 bytes, so one look does.
[[gnu::always_inline]] inline LineTaken copy_buffered(LoopPlaces& pos, Output& out)
{
    const Bytes16 v = load16(pos.p);
    const unsigned nl = first16(equal16(v, splat16('\n')));
    if (static_cast<std::size_t>(pos.e - pos.p) <= nl)
        return LineTaken::cut;
    store16(pos.d, v);
    pos.p += nl + 1;
    pos.d = output_past(out, put_crlf(pos.d + nl));
    pos.line_ended = true;
    return LineTaken::whole;
}

// Moves past the line from p, its newline included, 64 bytes a look (a line
// that is dropped: a comment, a row outside a table, one with no control code).
template <class K>
[[gnu::always_inline]] inline LineTaken skip_buffered(LoopPlaces& pos)
{
    const unsigned char* p = pos.p;
    LineTaken taken = LineTaken::cut;
    // The bytes past the buffered ones are stale: a newline there does not count.
    while (pos.e - p > 0) {
        const std::uint64_t newlines = K::window_newlines(p);
        if (newlines != 0) {
            const auto nl = static_cast<std::ptrdiff_t>(__builtin_ctzll(newlines));
            if (nl < pos.e - p) {
                p += nl + 1;
                taken = LineTaken::whole;
            }
            break;
        }
        p += std::min<std::ptrdiff_t>(window, pos.e - p);
    }
    pos.p = p;
    return taken;
}

// A heading line, when its newline and window_reach bytes from it are buffered;
// false (nothing taken) when they are not.
template <class K>
[[gnu::always_inline]] inline bool heading_buffered(LoopPlaces& pos, Output& out)
{
    // Most headings are short: their newline is among the first 16 bytes.
    const unsigned first = first16(equal16(load16(pos.p), splat16('\n')));
    const unsigned char* const nl = first < 16 ? pos.p + first : find_byte(pos.p, pos.e, '\n');
    if (pos.e - nl < window_reach)
        return false;
    const unsigned char* p = pos.p;
    // A heading line starts with a digit.
    HeadingLevel level = 0;
    do
        level = with_digit(level, *p++);
    while (is_digit(*p));
    while (is_heading_gap(*p))
        ++p;
    unsigned char* d = put_fixed(pos.d, sectioning_texts.of[sectioning_of(level)]);
    bool backquote = false;
    if (p == nl) {
        ++p;  // no text
    } else {
        if (takes_capital(*p))
            *d++ = capital_of(*p++);
        pos.p = p;
        pos.d = output_past(out, d);
        // With the newline buffered this far, the translation takes the whole line.
        translate_buffered<TextPlace::heading, K>(pos, out, backquote);
        p = pos.p;
        d = pos.d;
    }
    if (heading_closes_bold(backquote) && pos.in_bold) {
        *d++ = bold_close_text[0];
        pos.in_bold = false;
    }
    *d++ = heading_close_text[0];
    static_assert(bold_close_text.size() == 1 && heading_close_text.size() == 1,
                  "each close is one byte, put as one");
    pos.p = p;
    pos.d = output_past(out, put_crlf(d));
    pos.line_ended = true;
    return true;
}

// The message of a line with no control code as it goes out, CR LF included,
// padded for three stores.
struct UnknownCodeMessage {
    alignas(16) unsigned char bytes[48];
};

constexpr std::size_t unknown_code_size = unknown_code_text.size() + 2;

constexpr UnknownCodeMessage make_unknown_code_message()
{
    UnknownCodeMessage m{};
    for (std::size_t i = 0; i < unknown_code_text.size(); ++i)
        m.bytes[i] = static_cast<unsigned char>(unknown_code_text[i]);
    m.bytes[unknown_code_text.size()] = '\r';
    m.bytes[unknown_code_text.size() + 1] = '\n';
    return m;
}

constexpr UnknownCodeMessage unknown_code_message = make_unknown_code_message();
static_assert(unknown_code_size <= sizeof unknown_code_message.bytes, "the message fits its stores");

// Reports a line with no control code. Where the messages go out in blocks, as
// the output does here (a wrong file given as input: a message for every line),
// the message is put in three stores, its code's byte set after. The output's
// full blocks go out first, as they did when each filled: the message is made
// after them.
inline void report_unknown_buffered(LoopPlaces& pos, Output& out, Output& messages)
{
    const unsigned char code = *pos.p;
    pos.d = output_blocks_out(out, pos.d);
    if (messages.mode == Flush::lines) {
        report_unknown_code(code, out, messages);
        return;
    }
    unsigned char* d = output_at(messages);
    for (std::size_t i = 0; i < sizeof unknown_code_message.bytes; i += 16)
        store16(d + i, load16(unknown_code_message.bytes + i));
    d[unknown_code_at] = code;
    output_commit(messages, d + unknown_code_size, true);
}

// The stores here reach past the place they were last given by output_at or
// output_past, into the output's slack; the widest of each kind must fit it.
static_assert(7 * longest_translation() + sizeof(FixedText) <= output_reach,
              "eight translations put between two looks at the place (a run of fixed "
              "specials, a window from the table) fit the output's slack");
static_assert(sizeof(FixedText) + window <= output_reach,
              "the plain bytes before a special, stored 16 and a window at a time, fit the "
              "output's slack");
static_assert(sizeof backquote_pairs_table.form[0] <= output_reach,
              "sixteen backquotes' bold groups fit the output's slack");
static_assert(sizeof unknown_code_message.bytes <= output_reach,
              "a message's stores fit the output's slack");
// And a window looked at from the last buffered byte stays within the input's buffer.
static_assert(window <= input_slack, "a window's load fits the input's slack");

// The rest of a line whose control code was taken, with the lines after it that
// are alike: rows in a table, or verbatim lines in a verbatim block. Sixteen
// bytes at a time, however
// many lines they hold: each newline and the control code after it become CR LF
// where they stand. Where the bytes stop being plain the line is finished by
// the translation or the copy.
template <Group group, class K>
[[gnu::always_inline]] inline LineTaken plain_lines(LoopPlaces& pos, Output& out)
{
    const unsigned char* p = pos.p;
    unsigned char* d = pos.d;
    Bytes16 newline = splat16('\n');
    constexpr unsigned char code = group == Group::table ? row_code : spaced_code;
    // The line's control code, and the steps of crlf_in_place16 for it, made once.
    Bytes16 code16 = splat16(code);
    Bytes16 cr_step = cr_step16();
    Bytes16 code_step = code_step16(code);
    held16(newline, code16);
    held16(cr_step, code_step);
    bool any = false;
    // Each lane's next byte is looked at, so one byte past the sixteen must be buffered.
    while (pos.e - p > 16) {
        const Bytes16 v = load16(p);
        const Bytes16 nl = equal16(v, newline);
        // A lane whose byte follows a newline holds a line's control code.
        const Bytes16 start = equal16(load16(p - 1), newline);
        const auto starts = lanes16(start);
        auto bad = starts;
        if (group == Group::table) {
            bad &= ~lanes16(equal16(v, code16));
        } else {
            const auto sp = lanes16(equal16(v, code16));
            const auto next_sp = lanes16(equal16(load16(p + 1), code16));
            bad &= ~(sp & next_sp);
        }
        store16(d, crlf_in_place16(v, nl, start, cr_step, code_step));
        // Up to the first byte that is not plain, the bytes stored count.
        const unsigned plain = bad == 0 ? 16 : first_lane(bad);
        d = output_past(out, d + plain);
        p += plain;
        if (plain == 0)
            break;
        any = true;
        if (plain != 16)
            break;
    }
    if (any) {
        if (p[-1] == '\n') {
            // A newline's CR went out last: its LF ends the line, and the next
            // line is taken from its start.
            *d++ = '\n';
            pos.p = p;
            pos.d = output_past(out, d);
            pos.line_ended = true;
            return LineTaken::whole;
        }
        // Inside a line; the last byte out was a newline when a control code was.
        pos.line_ended = p[-2] == '\n';
    }
    pos.p = p;
    pos.d = d;
    return copy_buffered(pos, out);
}

// What finishes a line that the buffered bytes cut short, or none when the loop
// stopped at a line's start.
enum class FinishBy { nothing, copy, skip, translation };

// The lines in `group`, which stays the same for the whole loop: at a line that
// needs another (group_for), the loop stops, and convert_stream opens it.
template <Group group, class K>
[[gnu::always_inline]] inline FinishBy lines_in(LoopPlaces& pos, Output& out, Output& messages)
{
    // A line is begun only with two bytes buffered: a spaced line's second byte
    // says what it is.
    while (pos.e - pos.p >= 2) {
        const LineKind kind = line_kinds.of[*pos.p];
        if (group == Group::table) {
            if (dropped_in_table >> static_cast<unsigned>(kind) & 1u) {
                if (skip_buffered<K>(pos) == LineTaken::cut)
                    return FinishBy::skip;
                continue;
            }
            if (kind == LineKind::unknown) {
                report_unknown_buffered(pos, out, messages);
                if (skip_buffered<K>(pos) == LineTaken::cut)
                    return FinishBy::skip;
                continue;
            }
            if (kind != LineKind::row)
                return FinishBy::nothing;
            ++pos.p;
            if (plain_lines<Group::table, K>(pos, out) == LineTaken::cut)
                return FinishBy::copy;
            continue;
        }
        switch (kind) {
        case LineKind::blank: {
            if (group_for(group, LineKind::blank, 0) != group)
                return FinishBy::nothing;
            // A run of blank lines, up to sixteen at a time.
            std::size_t blank = first_unequal16(load16(pos.p), '\n');
            blank = std::min(blank, static_cast<std::size_t>(pos.e - pos.p));
            store16(pos.d, load16(crlf16));
            store16(pos.d + 16, load16(crlf16 + 16));
            pos.d = output_past(out, pos.d + 2 * blank);
            pos.p += blank;
            pos.line_ended = true;
            break;
        }
        case LineKind::spaced:
            if (group_for(group, LineKind::spaced, pos.p[1]) != group)
                return FinishBy::nothing;
            ++pos.p;
            if (group == Group::verbatim) {
                if (plain_lines<group, K>(pos, out) == LineTaken::cut)
                    return FinishBy::copy;
            } else {
                bool backquote = false;
                if (translate_buffered<TextPlace::body, K>(pos, out, backquote) ==
                    LineTaken::cut)
                    return FinishBy::translation;
            }
            break;
        case LineKind::heading:
            if (group_for(group, LineKind::heading, 0) != group || !heading_buffered<K>(pos, out))
                return FinishBy::nothing;
            break;
        case LineKind::comment:
            if (skip_buffered<K>(pos) == LineTaken::cut)
                return FinishBy::skip;
            break;
        case LineKind::unknown:
            report_unknown_buffered(pos, out, messages);
            if (skip_buffered<K>(pos) == LineTaken::cut)
                return FinishBy::skip;
            break;
        case LineKind::boundary:
        case LineKind::row:
            return FinishBy::nothing;
        }
    }
    return FinishBy::nothing;
}

// The loop's places, taken from the streams where it starts.
[[gnu::always_inline]] inline LoopPlaces take_places(const Input& in, Output& out, const ConversionState& state)
{
    return {in.cur, in.end, output_at(out), out.line_start, state.in_bold};
}

// And given back where it stops.
[[gnu::always_inline]] inline void give_back(const LoopPlaces& pos, Input& in, Output& out, ConversionState& state)
{
    in.cur = pos.p;
    output_commit(out, pos.d, pos.line_ended);
    state.in_bold = pos.in_bold;
}

template <class K>
[[gnu::always_inline]] inline bool convert_lines(Input& in, Output& out, Output& messages,
                                               ConversionState& state)
{
    LoopPlaces pos = take_places(in, out, state);
    const unsigned char* const first = pos.p;
    // After a failed write the lines still go through, and are dropped.
    const FinishBy finish = state.in_table      ? lines_in<Group::table, K>(pos, out, messages)
                            : state.in_verbatim ? lines_in<Group::verbatim, K>(pos, out, messages)
                                                : lines_in<Group::none, K>(pos, out, messages);
    give_back(pos, in, out, state);
    switch (finish) {
    case FinishBy::nothing:
        return pos.p != first;
    case FinishBy::copy:
        copy_line(in, out);
        break;
    case FinishBy::skip:
        skip_line(in);
        break;
    case FinishBy::translation:
        // A text line longer than what is buffered: more is read, and the
        // loop goes on with it, until the line ends or the input does. A line
        // whose end is buffered is finished without a read (the input may be a
        // user typing).
        while (!out.failed && find_byte(in.cur, in.end, '\n') == in.end && input_fill(in)) {
            LoopPlaces more = take_places(in, out, state);
            bool backquote = false;
            const LineTaken taken = translate_buffered<TextPlace::body, K>(more, out, backquote, false);
            give_back(more, in, out, state);
            if (taken == LineTaken::whole)
                return true;
        }
        translate_line(in, out, state, TextPlace::body);
        break;
    }
    return true;
}

}  // namespace

#endif
