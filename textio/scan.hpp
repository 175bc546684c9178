// The byte scans of the hot paths, the program's own: 16 bytes at a time with
// SSE2 (x86-64; the table lookup with SSSE3) or NEON (arm64), a byte at a time
// elsewhere or when built with LINETEX_NO_VECTOR. A C runtime's memchr may scan a byte at a time; these never
// depend on it.
#pragma once

#include <cstddef>

#if !defined(LINETEX_NO_VECTOR) && defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#define LINETEX_VECTOR_SCAN 1
#elif !defined(LINETEX_NO_VECTOR) && defined(__ARM_NEON)
#include <arm_neon.h>
#define LINETEX_VECTOR_SCAN 1
#endif

#if defined(LINETEX_VECTOR_SCAN) && defined(__SSE2__)
using Bytes16 = __m128i;
inline Bytes16 load16(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(unsigned char* p, Bytes16 v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline Bytes16 splat16(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
inline Bytes16 equal16(Bytes16 a, Bytes16 b) { return _mm_cmpeq_epi8(a, b); }
inline Bytes16 either16(Bytes16 a, Bytes16 b) { return _mm_or_si128(a, b); }
// True in each lane whose byte lies in [lo, hi].
inline Bytes16 within16(Bytes16 v, unsigned char lo, unsigned char hi)
{
    const Bytes16 shifted = _mm_sub_epi8(v, splat16(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, splat16(static_cast<unsigned char>(hi - lo))),
                          shifted);
}
inline Bytes16 both16(Bytes16 a, Bytes16 b) { return _mm_and_si128(a, b); }
// Each byte's low and high four bits, as bytes 0 to 15.
inline Bytes16 low_nibbles16(Bytes16 v) { return _mm_and_si128(v, splat16(0x0F)); }
inline Bytes16 high_nibbles16(Bytes16 v) { return _mm_and_si128(_mm_srli_epi16(v, 4), splat16(0x0F)); }
// The true lanes as bits, lane 0 lowest.
inline unsigned lanes16(Bytes16 hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); }
// The index of the first true lane, 16 when none is.
inline unsigned first16(Bytes16 hits)
{
    const unsigned lanes = lanes16(hits);
    return lanes == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(lanes));
}
// The index of the first byte that is not zero, 16 when all are.
inline unsigned first_nonzero16(Bytes16 v)
{
    const unsigned nonzero = ~lanes16(_mm_cmpeq_epi8(v, _mm_setzero_si128())) & 0xFFFFu;
    return nonzero == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(nonzero));
}
// The index of the lowest lane among lane bits that are not all zero.
inline unsigned first_bit16(unsigned lanes) { return static_cast<unsigned>(__builtin_ctz(lanes)); }
inline Bytes16 plus16(Bytes16 a, Bytes16 b) { return _mm_add_epi8(a, b); }
// Whether every lane is true.
inline bool all16(Bytes16 hits) { return lanes16(hits) == 0xFFFFu; }
// The bytes of a and b in turn, from the low (or high) halves.
inline Bytes16 interleave_low16(Bytes16 a, Bytes16 b) { return _mm_unpacklo_epi8(a, b); }
inline Bytes16 interleave_high16(Bytes16 a, Bytes16 b) { return _mm_unpackhi_epi8(a, b); }
inline Bytes16 minus16(Bytes16 a, Bytes16 b) { return _mm_sub_epi8(a, b); }
// The lanes whose byte is not zero, as bits.
inline unsigned nonzero_lanes16(Bytes16 v)
{
    return ~lanes16(_mm_cmpeq_epi8(v, _mm_setzero_si128())) & 0xFFFFu;
}
// The same, a bit each, lane 0 lowest (lanes16 is that already here).
inline unsigned nonzero_bits16(Bytes16 v) { return nonzero_lanes16(v); }
// The index of the first byte that is not c, 16 when all are.
inline unsigned first_unequal16(Bytes16 v, unsigned char c)
{
    const unsigned other = ~lanes16(equal16(v, splat16(c))) & 0xFFFFu;
    return other == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(other));
}
// The table lookup: table's byte at each index (0 to 15). x86-64 has it from
// SSSE3 on: a function that uses it asks for that with LINETEX_LOOKUP_TARGET, and
// is called only where the processor has it.
#define LINETEX_LOOKUP_TARGET __attribute__((target("ssse3")))
// Every x86-64 processor has SSE2; nearly all have SSSE3, asked for once. A build
// with LINETEX_SSE2_ONLY never uses it, so that the SSE2 paths are tested on any
// processor.
inline const bool have_ssse3 =
#if defined(LINETEX_SSE2_ONLY)
    false;
#else
    (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#endif
// And AVX2, for the 32-byte steps of the buffered lines; LINETEX_NO_AVX2 leaves
// it unused.
inline const bool have_avx2 =
#if defined(LINETEX_SSE2_ONLY) || defined(LINETEX_NO_AVX2)
    false;
#else
    (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif
// And AVX-512 with its byte compress, for dropping CRs and taking running text
// 64 bytes a step; LINETEX_NO_AVX512 leaves it unused.
inline const bool have_avx512 =
#if defined(LINETEX_SSE2_ONLY) || defined(LINETEX_NO_AVX2) || defined(LINETEX_NO_AVX512)
    false;
#else
    (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2"));
#endif
LINETEX_LOOKUP_TARGET inline Bytes16 lookup16(Bytes16 table, Bytes16 index)
{
    return _mm_shuffle_epi8(table, index);
}
#elif defined(LINETEX_VECTOR_SCAN)
using Bytes16 = uint8x16_t;
inline Bytes16 load16(const unsigned char* p) { return vld1q_u8(p); }
inline void store16(unsigned char* p, Bytes16 v) { vst1q_u8(p, v); }
inline Bytes16 splat16(unsigned char c) { return vdupq_n_u8(c); }
inline Bytes16 equal16(Bytes16 a, Bytes16 b) { return vceqq_u8(a, b); }
inline Bytes16 either16(Bytes16 a, Bytes16 b) { return vorrq_u8(a, b); }
inline Bytes16 within16(Bytes16 v, unsigned char lo, unsigned char hi)
{
    return vcleq_u8(vsubq_u8(v, vdupq_n_u8(lo)), vdupq_n_u8(static_cast<unsigned char>(hi - lo)));
}
inline Bytes16 both16(Bytes16 a, Bytes16 b) { return vandq_u8(a, b); }
inline Bytes16 low_nibbles16(Bytes16 v) { return vandq_u8(v, vdupq_n_u8(0x0F)); }
inline Bytes16 high_nibbles16(Bytes16 v) { return vshrq_n_u8(v, 4); }
// NEON has the table lookup in its base set.
#define LINETEX_LOOKUP_TARGET
inline Bytes16 lookup16(Bytes16 table, Bytes16 index) { return vqtbl1q_u8(table, index); }
// The lanes narrowed to four bits each, so that one 64-bit word holds them all.
inline unsigned long long lanes16(Bytes16 hits)
{
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(hits), 4)), 0);
}
inline unsigned first16(Bytes16 hits)
{
    const unsigned long long lanes = lanes16(hits);
    return lanes == 0 ? 16 : static_cast<unsigned>(__builtin_ctzll(lanes) / 4);
}
inline unsigned first_nonzero16(Bytes16 v) { return first16(vtstq_u8(v, v)); }
inline unsigned first_unequal16(Bytes16 v, unsigned char c)
{
    return first16(vmvnq_u8(vceqq_u8(v, vdupq_n_u8(c))));
}
inline unsigned first_bit16(unsigned long long lanes)
{
    return static_cast<unsigned>(__builtin_ctzll(lanes) / 4);
}
inline Bytes16 plus16(Bytes16 a, Bytes16 b) { return vaddq_u8(a, b); }
inline bool all16(Bytes16 hits) { return vminvq_u8(hits) == 0xFF; }
inline Bytes16 interleave_low16(Bytes16 a, Bytes16 b) { return vzip1q_u8(a, b); }
inline Bytes16 interleave_high16(Bytes16 a, Bytes16 b) { return vzip2q_u8(a, b); }
inline Bytes16 minus16(Bytes16 a, Bytes16 b) { return vsubq_u8(a, b); }
inline unsigned long long nonzero_lanes16(Bytes16 v) { return lanes16(vtstq_u8(v, v)); }
// The lanes whose byte is not zero, a bit each, lane 0 lowest: each true lane
// keeps its own bit of a byte, and the halves are summed.
inline unsigned nonzero_bits16(Bytes16 v)
{
    static const unsigned char weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                              1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vandq_u8(vtstq_u8(v, v), vld1q_u8(weights));
    return vaddv_u8(vget_low_u8(bits)) | static_cast<unsigned>(vaddv_u8(vget_high_u8(bits))) << 8;
}
#endif

#if defined(LINETEX_VECTOR_SCAN)
// True in each lane that holds the byte of a or of b (both splatted).
inline Bytes16 equal_either16(Bytes16 v, Bytes16 a, Bytes16 b)
{
    return either16(equal16(v, a), equal16(v, b));
}
#endif

#if defined(LINETEX_VECTOR_SCAN) && defined(__SSE2__)
// The first byte a or b in [p, e), or e, 64 bytes a test with AVX2 (call it only
// where have_avx2 says the processor has it).
__attribute__((target("avx2"))) inline const unsigned char* find_either_wide(
    const unsigned char* p, const unsigned char* e, unsigned char a, unsigned char b);
#endif

// The first byte c in [p, e), or e.
inline const unsigned char* find_byte(const unsigned char* p, const unsigned char* e,
                                      unsigned char c)
{
#if defined(LINETEX_VECTOR_SCAN)
    const Bytes16 wanted = splat16(c);
    for (; e - p >= 16; p += 16) {
        const unsigned at = first16(equal16(load16(p), wanted));
        if (at < 16)
            return p + at;
    }
#endif
    while (p < e && *p != c)
        ++p;
    return p;
}

// The first byte a or b in [p, e), or e.
inline const unsigned char* find_either(const unsigned char* p, const unsigned char* e,
                                        unsigned char a, unsigned char b)
{
#if defined(LINETEX_VECTOR_SCAN)
    const Bytes16 va = splat16(a), vb = splat16(b);
    auto hits = [&](const unsigned char* q) { return equal_either16(load16(q), va, vb); };
    // Whole blocks are scanned for bytes that are rare: 64 bytes a test.
    for (; e - p >= 64; p += 64) {
        const Bytes16 h0 = hits(p), h1 = hits(p + 16), h2 = hits(p + 32), h3 = hits(p + 48);
        if (lanes16(either16(either16(h0, h1), either16(h2, h3))) != 0)
            break;
    }
    for (; e - p >= 16; p += 16) {
        const unsigned at = first16(hits(p));
        if (at < 16)
            return p + at;
    }
#endif
    while (p < e && *p != a && *p != b)
        ++p;
    return p;
}

#if defined(LINETEX_VECTOR_SCAN) && defined(__SSE2__)
__attribute__((target("avx2"))) inline const unsigned char* find_either_wide(
    const unsigned char* p, const unsigned char* e, unsigned char a, unsigned char b)
{
    const __m256i va = _mm256_set1_epi8(static_cast<char>(a));
    const __m256i vb = _mm256_set1_epi8(static_cast<char>(b));
    for (; e - p >= 64; p += 64) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i hits = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(x, va), _mm256_cmpeq_epi8(x, vb)),
            _mm256_or_si256(_mm256_cmpeq_epi8(y, va), _mm256_cmpeq_epi8(y, vb)));
        if (_mm256_movemask_epi8(hits) != 0)
            break;
    }
    return find_either(p, e, a, b);
}
#endif
