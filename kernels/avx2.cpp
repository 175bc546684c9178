// The AVX2 kernel set: a window of running text looked at and copied 32 bytes
// at a time, dense windows' entries made 16 bytes a step, the CRs of a block
// found 64 bytes a test and squeezed out 32 bytes a step; the rest is the SSSE3
// set's.
#include "kernels/kernels.hpp"
#include "textio/vector.hpp"

#if defined(LINETEX_VECTOR_SCAN) && defined(__SSE2__)

#include "converter/buffered_lines.hpp"
#include "textio/clean_loops.hpp"

#include <cstring>

// Compiles just the marked functions for AVX2, so the rest of the program still runs on processors
// without it. They may be called only once runs_avx2 has returned true.
#define LINETEX_AVX2_TARGET __attribute__((target("avx2")))

std::size_t put_text_ssse3(std::string_view text, int next, TextPlace place, ConversionState& state,
                           Output& out);

namespace {

// One bit per byte lane, lane 0 lowest. The cast to 32 bits comes first because movemask returns
// an int: a hit in lane 31 alone must widen to 0x80000000, not to a value with the upper 32 bits
// set as well.
LINETEX_AVX2_TARGET inline std::uint64_t lanes_wide(__m256i hits)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}

struct Avx2 {
    static constexpr bool dense_windows = true;
    static constexpr bool dense_after_plain = true;
    static constexpr bool counts_bits = true;
    static constexpr unsigned table_one_in = 4;

    LINETEX_AVX2_TARGET static Bytes16 special_lanes(Bytes16 v) { return special_lanes_nibbles(v); }

    // Bit i is set when p[i] is special; 64 bytes are read. A byte is special when the table
    // entries for its two halves share a bit: 0x25 looks up low[5] and high[2]. The shuffle works
    // within 16-byte halves, hence each table is broadcast to both. The shift moves 16-bit lanes,
    // so masking with 0x0F also drops the bits that come in from the neighbouring byte.
    LINETEX_AVX2_TARGET static std::uint64_t window_specials(const unsigned char* p)
    {
        const __m256i low = _mm256_broadcastsi128_si256(load16(nibble_tables.low));
        const __m256i high = _mm256_broadcastsi128_si256(load16(nibble_tables.high));
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        std::uint64_t bits = 0;
        for (int i = 0; i < 2; ++i) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
            const __m256i classes =
                _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble)),
                                 _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
            const auto plain = static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
            bits |= std::uint64_t{~plain} << (32 * i);
        }
        return bits;
    }

    LINETEX_AVX2_TARGET static std::uint64_t window_newlines(const unsigned char* p)
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 2; ++i)
            bits |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i)), _mm256_set1_epi8('\n'))))}
                    << (32 * i);
        return bits;
    }

    // Writes all 64 bytes however many the caller goes on to keep, so d needs room for a full
    // window.
    LINETEX_AVX2_TARGET static void copy64(unsigned char* d, const unsigned char* p)
    {
        for (int i = 0; i < 2; ++i)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * i),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i)));
    }

    // Masks for the 64 bytes at base, bit i standing for base[i]. The last two masks look one and
    // two bytes ahead, so base[64] and base[65] must be readable too.
    LINETEX_AVX2_TARGET static WindowMasks window_masks(const unsigned char* base)
    {
        const __m256i low = _mm256_broadcastsi128_si256(load16(closing_nibbles.low));
        const __m256i high = _mm256_broadcastsi128_si256(load16(closing_nibbles.high));
        const __m256i nibble = _mm256_set1_epi8(0x0F), space = _mm256_set1_epi8(' ');
        WindowMasks m{};
        for (int i = 0; i < 2; ++i) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32 * i));
            const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32 * i + 1));
            const __m256i after2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32 * i + 2));
            const __m256i closes =
                _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(after, nibble)),
                                 _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(after, 4), nibble)));
            const int shift = 32 * i;
            m.newlines |= lanes_wide(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))) << shift;
            m.quotes |= lanes_wide(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))) << shift;
            m.backquotes |= lanes_wide(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('`'))) << shift;
            // Set where one space follows and the byte after it is not a space: for a quote
            // followed by " a" the bit is set, for a quote followed by two spaces it is clear.
            // andnot inverts its first operand.
            m.text_follows |= lanes_wide(_mm256_andnot_si256(_mm256_cmpeq_epi8(after2, space),
                                                             _mm256_cmpeq_epi8(after, space)))
                              << shift;
            // The inversion also turns on the upper 32 bits, which would mark the whole second
            // half during the first pass, so they are masked off before the shift.
            m.closes_after |= (~lanes_wide(_mm256_cmpeq_epi8(closes, _mm256_setzero_si256())) & 0xFFFFFFFFu)
                              << shift;
        }
        return m;
    }

    // Each entry is the byte, plus 256 where its other_form bit is set, times 32: 65 gives 2080,
    // or 10272 in the other form. The largest, 511 * 32 = 16352, fits 16 bits. entry must be
    // aligned to 32 bytes.
    LINETEX_AVX2_TARGET static void put_entries(const unsigned char* base, unsigned first, unsigned stop,
                                                std::uint64_t other_form, std::uint16_t* entry)
    {
        const __m256i bit = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                              8192, 16384, -32768);
        // Works in whole groups of 16, so entries outside the range are written as well: first 20
        // and stop 40 fill entries 16 to 47. Both base and entry must reach that far.
        for (unsigned i = first / 16 * 16; i < stop; i += 16) {
            const __m256i bytes = _mm256_cvtepu8_epi16(load16(base + i));
            // The 16 form bits of this group are copied to every lane, and lane k keeps only bit
            // k, so comparing with the same bit gives a full mask for that lane.
            const __m256i form = _mm256_set1_epi16(static_cast<short>(other_form >> i));
            const __m256i other = _mm256_cmpeq_epi16(_mm256_and_si256(form, bit), bit);
            const __m256i at = _mm256_or_si256(bytes, _mm256_and_si256(other, _mm256_set1_epi16(256)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(entry + i), _mm256_slli_epi16(at, 5));
        }
    }

    // Out of line, so that the loop that calls it keeps its registers.
    [[gnu::noinline]] LINETEX_AVX2_TARGET static WindowsPut put_windows(
        const unsigned char* base, const unsigned char* p, std::uint64_t specials,
        const unsigned char* window_last, unsigned char* d, Output& out, unsigned bold, bool ended)
    {
        return put_windows_in<Avx2>(base, p, specials, window_last, d, out, bold, ended);
    }
};

bool runs_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// The bytes a block's cleaning stops at, the CR and 0x1A, found by one
// lookup: a byte is one of them when it equals the entry its low nibble picks
// (every other entry's low nibble differs from its place's, and a byte with
// the high bit set looks up 0).
struct StopBytes {
    alignas(16) unsigned char of[16];
};

constexpr StopBytes make_stop_bytes()
{
    StopBytes t{};
    for (unsigned n = 0; n < 16; ++n)
        t.of[n] = static_cast<unsigned char>(n ^ 1);
    t.of['\r' & 15] = '\r';
    t.of[0x1A & 15] = 0x1A;
    return t;
}

constexpr StopBytes stop_bytes = make_stop_bytes();

constexpr bool stop_bytes_exact()
{
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned looked_up = c >= 0x80 ? 0 : stop_bytes.of[c & 15];
        if ((looked_up == c) != (c == '\r' || c == 0x1A))
            return false;
    }
    return true;
}
static_assert(stop_bytes_exact(), "the lookup finds the CR and 0x1A and nothing else");
static_assert('\r' % 16 != 0x1A % 16, "the two stop bytes have places of their own");

// The first CR or 0x1A in [p, e), or e, 64 bytes a test.
LINETEX_AVX2_TARGET inline const unsigned char* find_stop_wide(const unsigned char* p, const unsigned char* e)
{
    const __m256i table = _mm256_broadcastsi128_si256(load16(stop_bytes.of));
    for (; e - p >= 64; p += 64) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i hits = _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_shuffle_epi8(table, x)),
                                             _mm256_cmpeq_epi8(y, _mm256_shuffle_epi8(table, y)));
        if (_mm256_movemask_epi8(hits) != 0)
            break;
    }
    return find_either(p, e, '\r', 0x1A);
}

// The bytes before the first CR or 0x1A found 64 at a time, then 32 bytes
// squeezed a step, their four 8-byte groups by one shuffle (each 16 in place as
// in squeeze_rest: all 32 are loaded before the first store).
LINETEX_AVX2_TARGET std::size_t clean_block_avx2(unsigned char* p, std::size_t n, bool& exhausted)
{
    const unsigned char* const end = p + n;
    const unsigned char* src = find_stop_wide(p, end);
    unsigned char* dst = p + (src - p);
    const __m256i cr = _mm256_set1_epi8('\r'), sub = _mm256_set1_epi8(0x1A);
    for (; end - src >= 32; src += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, sub)) != 0)
            break;
        const auto crs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr)));
        const unsigned b0 = crs & 0xFF, b1 = crs >> 8 & 0xFF, b2 = crs >> 16 & 0xFF, b3 = crs >> 24;
        long long rows[4];
        std::memcpy(&rows[0], squeeze.gather_low[b0], 8);
        std::memcpy(&rows[1], squeeze.gather_high[b1], 8);
        std::memcpy(&rows[2], squeeze.gather_low[b2], 8);
        std::memcpy(&rows[3], squeeze.gather_high[b3], 8);
        const __m256i packed =
            _mm256_shuffle_epi8(v, _mm256_set_epi64x(rows[3], rows[2], rows[1], rows[0]));
        const __m128i low = _mm256_castsi256_si128(packed);
        const __m128i high = _mm256_extracti128_si256(packed, 1);
        store_low8(dst, low);
        dst += squeeze.kept[b0];
        store_high8(dst, low);
        dst += squeeze.kept[b1];
        store_low8(dst, high);
        dst += squeeze.kept[b2];
        store_high8(dst, high);
        dst += squeeze.kept[b3];
    }
    return static_cast<std::size_t>(squeeze_rest(dst, src, end, exhausted) - p);
}

// Its start on a 64-byte line, so that a change to the code before it in this
// file does not move its loops against the processor's fetch blocks: 16 bytes
// further on, one-byte headings took 2.6% more time with the same instructions.
[[gnu::aligned(64)]] LINETEX_AVX2_TARGET bool convert_buffered_lines_avx2(Input& in, Output& out,
                                                                          Output& messages,
                                                                          ConversionState& state)
{
    return convert_lines<Avx2>(in, out, messages, state);
}

}  // namespace

// A const object at namespace scope is private to its source file unless first declared extern.
extern const Kernels avx2_kernels;
// Borrowing the SSSE3 text function is sound because a processor with AVX2 also has SSSE3.
const Kernels avx2_kernels = {"avx2", runs_avx2, clean_block_avx2, put_text_ssse3,
                              convert_buffered_lines_avx2};

#endif
