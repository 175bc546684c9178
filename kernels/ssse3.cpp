// The SSSE3 kernel set: specials found among 16 bytes by SSSE3's table lookup
// of their nibbles, dense windows put from one table of every byte's
// translation, the CRs of a block squeezed out 16 bytes a step by shuffles.
#include "kernels/kernels.hpp"
#include "textio/vector.hpp"

#if defined(LINETEX_VECTOR_SCAN) && defined(__SSE2__)

#include "converter/buffered_lines.hpp"
#include "converter/put_text.hpp"
#include "textio/clean_loops.hpp"

#define LINETEX_SSSE3_TARGET __attribute__((target("ssse3")))

namespace {

// Sixteen bits as lanes of 0 or 1, bit 0 in lane 0.
LINETEX_SSSE3_TARGET inline Bytes16 bit_lanes16(unsigned bits)
{
    const Bytes16 spread = lookup16(_mm_cvtsi32_si128(static_cast<int>(bits)),
                                    _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const Bytes16 bit = _mm_set1_epi64x(0x8040201008040201);
    return _mm_min_epu8(both16(spread, bit), splat16(1));
}

struct Ssse3 : Windows16<Ssse3> {
    static constexpr bool bytes16 = true;
    static constexpr bool dense_windows = true;
    // The loop over plain windows needs every register that sixteen-byte steps
    // leave: the look costs plain text more there than it gains.
    static constexpr bool dense_after_plain = false;
    static constexpr bool counts_bits = false;
    // One byte in three, not four: words in quotes (two specials in some eight
    // bytes) stand near a quarter, and a choice that goes either way from one
    // window to the next costs more than either way (measured on SSSE3; the
    // windows of a special every third byte stay with the table).
    static constexpr unsigned table_one_in = 3;

    LINETEX_SSSE3_TARGET static Bytes16 special_lanes(Bytes16 v) { return special_lanes_nibbles(v); }
    LINETEX_SSSE3_TARGET static unsigned first_special(Bytes16 v) { return first_special_nibbles(v); }

    [[gnu::always_inline]] static WindowMasks window_masks(const unsigned char* base)
    {
        WindowMasks m{};
        for (int i = 0; i < 4; ++i) {
            const Bytes16 v = load16(base + 16 * i);
            m.newlines |= std::uint64_t{lanes16(equal16(v, splat16('\n')))} << (16 * i);
            m.quotes |= std::uint64_t{lanes16(equal16(v, splat16('"')))} << (16 * i);
            m.backquotes |= std::uint64_t{lanes16(equal16(v, splat16('`')))} << (16 * i);
        }
        // The rest only where there are newlines or quotes to know of.
        if (m.newlines != 0)
            for (int i = 0; i < 4; ++i)
                m.text_follows |= std::uint64_t{lanes16(but_not16(
                                      equal16(load16(base + 16 * i + 2), splat16(' ')),
                                      equal16(load16(base + 16 * i + 1), splat16(' '))))}
                                  << (16 * i);
        if (m.quotes != 0)
            for (int i = 0; i < 4; ++i)
                m.closes_after |=
                    std::uint64_t{nonzero_lanes16(nibble_lanes16(load16(base + 16 * i + 1), closing_nibbles))}
                    << (16 * i);
        return m;
    }

    [[gnu::always_inline]] static void put_entries(const unsigned char* base, unsigned first,
                                                                        unsigned stop, std::uint64_t other_form,
                                                                        std::uint16_t* entry)
    {
        const Bytes16 shift = _mm_cvtsi32_si128(5);
        for (unsigned i = first / 16 * 16; i < stop; i += 16) {
            const Bytes16 v = load16(base + i);
            const Bytes16 form = bit_lanes16(static_cast<unsigned>(other_form >> i) & 0xFFFFu);
            store16(reinterpret_cast<unsigned char*>(entry + i),
                    _mm_sll_epi16(_mm_unpacklo_epi8(v, form), shift));
            store16(reinterpret_cast<unsigned char*>(entry + i + 8),
                    _mm_sll_epi16(_mm_unpackhi_epi8(v, form), shift));
        }
    }

    // Out of line, so that the loop that calls it keeps its registers.
    [[gnu::noinline]] LINETEX_SSSE3_TARGET static WindowsPut put_windows(
        const unsigned char* base, const unsigned char* p, std::uint64_t specials,
        const unsigned char* window_last, unsigned char* d, Output& out, unsigned bold, bool ended)
    {
        return put_windows_in<Ssse3>(base, p, specials, window_last, d, out, bold, ended);
    }
};

bool runs_ssse3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

LINETEX_SSSE3_TARGET std::size_t clean_block_ssse3(unsigned char* p, std::size_t n, bool& exhausted)
{
    return clean_block_squeeze(p, n, exhausted);
}

bool convert_buffered_lines_ssse3(Input& in, Output& out, Output& messages, ConversionState& state);

}  // namespace

// The AVX2 set takes its lines one at a time with this one too: 16 bytes a
// step serve a line at a time.
LINETEX_SSSE3_TARGET std::size_t put_text_ssse3(std::string_view text, int next, TextPlace place,
                                                ConversionState& state, Output& out)
{
    return translate_text<Ssse3>(text, next, place, state, out);
}

namespace {

LINETEX_SSSE3_TARGET bool convert_buffered_lines_ssse3(Input& in, Output& out, Output& messages,
                                                       ConversionState& state)
{
    return convert_lines<Ssse3>(in, out, messages, state);
}

}  // namespace

extern const Kernels ssse3_kernels;
const Kernels ssse3_kernels = {"ssse3", runs_ssse3, clean_block_ssse3, put_text_ssse3,
                               convert_buffered_lines_ssse3};

#endif
