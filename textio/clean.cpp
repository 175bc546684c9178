#include "textio/clean.hpp"

#include <cstring>

namespace {

// The bytes from src on, a byte at a time, written from dst on (dst <= src) up
// to the end or a 0x1A; returns where the kept bytes end.
unsigned char* clean_bytes(unsigned char* dst, const unsigned char* src,
                           const unsigned char* end, bool& exhausted)
{
    for (; src < end; ++src) {
        if (*src == 0x1A) {
            exhausted = true;
            break;
        }
        if (*src != '\r')
            *dst++ = *src;
    }
    return dst;
}

}  // namespace

std::size_t clean_block_bytes(unsigned char* p, std::size_t n, bool& exhausted)
{
    return static_cast<std::size_t>(clean_bytes(p, p, p + n, exhausted) - p);
}

#if defined(LINETEX_VECTOR_SCAN)
std::size_t clean_block_runs(unsigned char* p, std::size_t n, bool& exhausted)
{
    const unsigned char* const end = p + n;
    // Up to the first CR or 0x1A nothing moves.
    const unsigned char* src = find_either(p, end, '\r', 0x1A);
    unsigned char* dst = p + (src - p);
    while (src < end) {
        if (*src == 0x1A) {
            exhausted = true;
            break;
        }
        if (*src == '\r') {
            ++src;
            continue;
        }
        // Sixteen bytes moved down at once, of which those before the next CR or
        // 0x1A count. The store must not reach bytes still to be read: it may when
        // some of the sixteen are read again, unless the gap is 16 bytes or more.
        if (end - src >= 16) {
            const Bytes16 v = load16(src);
            const unsigned plain = first16(equal_either16(v, splat16('\r'), splat16(0x1A)));
            if (plain == 16 || src - dst >= 16) {
                store16(dst, v);
                dst += plain;
                src += plain;
                continue;
            }
            for (const unsigned char* stop = src + plain; src < stop;)
                *dst++ = *src++;
            continue;
        }
        *dst++ = *src++;
    }
    return static_cast<std::size_t>(dst - p);
}
#endif

#if defined(LINETEX_VECTOR_SCAN)
namespace {

// For each pattern of CRs among 8 bytes (bit i: byte i is a CR), the shuffle that
// gathers the other bytes at the front, and how many there are; the rows for
// the high half of 16 bytes point at bytes 8 to 15. The indices past the kept
// bytes (0x80) give zero bytes, which the next store overwrites.
struct SqueezeTables {
    unsigned char gather_low[256][8];
    unsigned char gather_high[256][8];
    unsigned char kept[256];
};

constexpr SqueezeTables make_squeeze_tables()
{
    SqueezeTables t{};
    for (unsigned crs = 0; crs < 256; ++crs) {
        unsigned k = 0;
        for (unsigned i = 0; i < 8; ++i)
            if ((crs >> i & 1) == 0) {
                t.gather_low[crs][k] = static_cast<unsigned char>(i);
                t.gather_high[crs][k] = static_cast<unsigned char>(8 + i);
                ++k;
            }
        t.kept[crs] = static_cast<unsigned char>(k);
        for (; k < 8; ++k)
            t.gather_low[crs][k] = t.gather_high[crs][k] = 0x80;
    }
    return t;
}

alignas(64) constexpr SqueezeTables squeeze = make_squeeze_tables();

#if defined(__SSE2__)
// The two tables' rows for the low and the high half, as one shuffle.
inline Bytes16 load_gather(const unsigned char* low, const unsigned char* high)
{
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)));
}
inline void store_low8(unsigned char* p, Bytes16 v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
inline void store_high8(unsigned char* p, Bytes16 v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_unpackhi_epi64(v, v));
}
// The true lanes as bits, lane 0 lowest.
inline unsigned lane_bits16(Bytes16 hits) { return lanes16(hits); }
#else
inline Bytes16 load_gather(const unsigned char* low, const unsigned char* high)
{
    return vcombine_u8(vld1_u8(low), vld1_u8(high));
}
inline void store_low8(unsigned char* p, Bytes16 v) { vst1_u8(p, vget_low_u8(v)); }
inline void store_high8(unsigned char* p, Bytes16 v) { vst1_u8(p, vget_high_u8(v)); }
// NEON has no mask of a bit a lane: each half's lanes, weighted 1 to 128, added up.
inline unsigned lane_bits16(Bytes16 hits)
{
    static constexpr unsigned char weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                  1, 2, 4, 8, 16, 32, 64, 128};
    const Bytes16 bits = vandq_u8(hits, vld1q_u8(weights));
    return vaddv_u8(vget_low_u8(bits)) | static_cast<unsigned>(vaddv_u8(vget_high_u8(bits))) << 8;
}
#endif

// Writes the bytes of v that are not CRs (bit i of crs: byte i is) from dst on,
// each half of v squeezed by one shuffle and stored 8 bytes at once; returns
// where they end. Up to 16 bytes from dst are written.
LINETEX_LOOKUP_TARGET inline unsigned char* squeeze16(unsigned char* dst, Bytes16 v, unsigned crs)
{
    const unsigned char low = static_cast<unsigned char>(crs);
    const unsigned char high = static_cast<unsigned char>(crs >> 8);
    const Bytes16 packed =
        lookup16(v, load_gather(squeeze.gather_low[low], squeeze.gather_high[high]));
    store_low8(dst, packed);
    dst += squeeze.kept[low];
    store_high8(dst, packed);
    return dst + squeeze.kept[high];
}

// Only a 0x1A leaves the vector loops early: the byte loop then takes the bytes
// from the 16 that hold it. In place: dst <= src holds throughout, and the
// bytes a step writes end within those it has loaded (16 bytes squeezed at dst
// end by src + 16; the second 16 of a pair start at most 16 bytes on), so no
// store reaches a byte still unread, nor the block's end.
LINETEX_LOOKUP_TARGET unsigned char* squeeze_rest(unsigned char* dst, const unsigned char* src,
                                                  const unsigned char* end, bool& exhausted)
{
    const Bytes16 cr = splat16('\r'), sub = splat16(0x1A);
    for (auto pairs = (end - src) / 32; pairs > 0; --pairs, src += 32) {
        const Bytes16 a = load16(src), b = load16(src + 16);
        if (lanes16(either16(equal16(a, sub), equal16(b, sub))) != 0)
            break;
        dst = squeeze16(dst, a, lane_bits16(equal16(a, cr)));
        dst = squeeze16(dst, b, lane_bits16(equal16(b, cr)));
    }
    for (; end - src >= 16; src += 16) {
        const Bytes16 v = load16(src);
        if (lanes16(equal16(v, sub)) != 0)
            break;
        dst = squeeze16(dst, v, lane_bits16(equal16(v, cr)));
    }
    return clean_bytes(dst, src, end, exhausted);
}

}  // namespace

LINETEX_LOOKUP_TARGET std::size_t clean_block_squeeze(unsigned char* p, std::size_t n,
                                                      bool& exhausted)
{
    const unsigned char* const src = find_either(p, p + n, '\r', 0x1A);
    return static_cast<std::size_t>(squeeze_rest(p + (src - p), src, p + n, exhausted) - p);
}

#if defined(__SSE2__)
// With AVX2: the bytes before the first CR or 0x1A found 64 at a time, then 32
// bytes squeezed a step, their four 8-byte groups by one shuffle (each 16 in
// place as above: all 32 are loaded before the first store).
__attribute__((target("avx2"))) std::size_t clean_block_wide(unsigned char* p, std::size_t n,
                                                             bool& exhausted)
{
    const unsigned char* const end = p + n;
    const unsigned char* src = find_either_wide(p, end, '\r', 0x1A);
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

// With AVX-512's byte compress (VBMI2): 64 bytes a step, the CRs dropped by one
// instruction (in place as above: the 64 are loaded before the store, which
// ends within them).
__attribute__((target("avx512f,avx512bw,avx512vbmi2,avx2"))) std::size_t clean_block_compress(
    unsigned char* p, std::size_t n, bool& exhausted)
{
    const unsigned char* const end = p + n;
    const unsigned char* src = find_either_wide(p, end, '\r', 0x1A);
    unsigned char* dst = p + (src - p);
    const __m512i cr = _mm512_set1_epi8('\r'), sub = _mm512_set1_epi8(0x1A);
    for (; end - src >= 64; src += 64) {
        const __m512i v = _mm512_loadu_si512(src);
        if (_mm512_cmpeq_epi8_mask(v, sub) != 0)
            break;
        const __mmask64 kept = _mm512_cmpneq_epi8_mask(v, cr);
        _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(kept, v));
        dst += __builtin_popcountll(kept);
    }
    return static_cast<std::size_t>(squeeze_rest(dst, src, end, exhausted) - p);
}
#endif
#endif

std::size_t clean_block(unsigned char* p, std::size_t n, bool& exhausted)
{
#if defined(LINETEX_VECTOR_SCAN) && defined(__SSE2__)
    if (have_avx512)
        return clean_block_compress(p, n, exhausted);
    if (have_avx2)
        return clean_block_wide(p, n, exhausted);
    if (have_ssse3)
        return clean_block_squeeze(p, n, exhausted);
    return clean_block_runs(p, n, exhausted);
#elif defined(LINETEX_VECTOR_SCAN)
    return clean_block_squeeze(p, n, exhausted);
#else
    return clean_block_bytes(p, n, exhausted);
#endif
}
