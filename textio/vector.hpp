// Sixteen bytes in one register, and what the byte scans and kernels do with
// them: SSE2 on x86-64 (the table lookup from SSSE3 on), NEON on arm64. Nothing
// here when the build has no vector code (LINETEX_NO_VECTOR) or the processor no
// such set; the wider sets' own instructions stay in their kernels (kernels/).
#pragma once

#include <cstdint>

#if !defined(LINETEX_NO_VECTOR) && defined(__SSE2__)
#include <immintrin.h>
#define LINETEX_VECTOR_SCAN 1
#elif !defined(LINETEX_NO_VECTOR) && defined(__ARM_NEON)
#include <arm_neon.h>
#define LINETEX_VECTOR_SCAN 1
#endif

#if defined(LINETEX_VECTOR_SCAN)

// A test of sixteen lanes gives a vector whose lanes are all ones (true) or all
// zeros. Two words say which lanes are true:
//  - a LaneMask, the cheapest the processor has: lane_bits bits a lane, lane 0
//    lowest (SSE2's byte mask has one, NEON's narrowing shift four). Masks of one
//    kind may be compared, combined and tested for zero, and first_lane finds
//    their lowest true lane; they are never shifted by a lane count.
//  - lane_bits16: one bit a lane, whatever the processor, for the masks of 64
//    bytes that four of them make.
#if defined(__SSE2__)
using Bytes16 = __m128i;
using LaneMask = unsigned;
constexpr unsigned lane_bits = 1;
constexpr LaneMask all_lanes = 0xFFFFu;
#else
using Bytes16 = uint8x16_t;
using LaneMask = unsigned long long;
constexpr unsigned lane_bits = 4;
constexpr LaneMask all_lanes = ~0ull;
#endif

#if defined(__SSE2__)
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
// True in each lane whose byte is not zero.
inline Bytes16 nonzero16(Bytes16 v)
{
    const Bytes16 zero = _mm_setzero_si128();
    return _mm_cmpeq_epi8(_mm_cmpeq_epi8(v, zero), zero);
}
inline Bytes16 either16(Bytes16 a, Bytes16 b) { return _mm_or_si128(a, b); }
inline Bytes16 both16(Bytes16 a, Bytes16 b) { return _mm_and_si128(a, b); }
// The lanes of b that are not in a.
inline Bytes16 but_not16(Bytes16 a, Bytes16 b) { return _mm_andnot_si128(a, b); }
inline Bytes16 plus16(Bytes16 a, Bytes16 b) { return _mm_add_epi8(a, b); }
inline Bytes16 minus16(Bytes16 a, Bytes16 b) { return _mm_sub_epi8(a, b); }
// True in each lane whose byte lies in [lo, hi].
inline Bytes16 within16(Bytes16 v, unsigned char lo, unsigned char hi)
{
    const Bytes16 shifted = _mm_sub_epi8(v, splat16(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, splat16(static_cast<unsigned char>(hi - lo))),
                          shifted);
}
// Each byte's low and high four bits, as bytes 0 to 15.
inline Bytes16 low_nibbles16(Bytes16 v) { return _mm_and_si128(v, splat16(0x0F)); }
inline Bytes16 high_nibbles16(Bytes16 v) { return _mm_and_si128(_mm_srli_epi16(v, 4), splat16(0x0F)); }
// The bytes of a and b in turn, from the low (or high) halves.
inline Bytes16 interleave_low16(Bytes16 a, Bytes16 b) { return _mm_unpacklo_epi8(a, b); }
inline Bytes16 interleave_high16(Bytes16 a, Bytes16 b) { return _mm_unpackhi_epi8(a, b); }
inline LaneMask lanes16(Bytes16 hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); }
inline unsigned lane_bits16(Bytes16 hits) { return lanes16(hits); }
inline unsigned first_lane(LaneMask lanes) { return static_cast<unsigned>(__builtin_ctz(lanes)); }
// Whether every lane is true.
inline bool all16(Bytes16 hits) { return lanes16(hits) == 0xFFFFu; }
// The table lookup: table's byte at each index (0 to 15). x86-64 has it from
// SSSE3 on: a function that uses it asks for that with LINETEX_LOOKUP_TARGET,
// and runs only in a kernel set that has it.
#define LINETEX_LOOKUP_TARGET __attribute__((target("ssse3")))
LINETEX_LOOKUP_TARGET inline Bytes16 lookup16(Bytes16 table, Bytes16 index)
{
    return _mm_shuffle_epi8(table, index);
}
#else
inline Bytes16 load16(const unsigned char* p) { return vld1q_u8(p); }
inline void store16(unsigned char* p, Bytes16 v) { vst1q_u8(p, v); }
inline Bytes16 splat16(unsigned char c) { return vdupq_n_u8(c); }
inline Bytes16 equal16(Bytes16 a, Bytes16 b) { return vceqq_u8(a, b); }
inline Bytes16 nonzero16(Bytes16 v) { return vtstq_u8(v, v); }
inline Bytes16 either16(Bytes16 a, Bytes16 b) { return vorrq_u8(a, b); }
inline Bytes16 both16(Bytes16 a, Bytes16 b) { return vandq_u8(a, b); }
inline Bytes16 but_not16(Bytes16 a, Bytes16 b) { return vbicq_u8(b, a); }
inline Bytes16 plus16(Bytes16 a, Bytes16 b) { return vaddq_u8(a, b); }
inline Bytes16 minus16(Bytes16 a, Bytes16 b) { return vsubq_u8(a, b); }
inline Bytes16 within16(Bytes16 v, unsigned char lo, unsigned char hi)
{
    return vcleq_u8(vsubq_u8(v, vdupq_n_u8(lo)), vdupq_n_u8(static_cast<unsigned char>(hi - lo)));
}
inline Bytes16 low_nibbles16(Bytes16 v) { return vandq_u8(v, vdupq_n_u8(0x0F)); }
inline Bytes16 high_nibbles16(Bytes16 v) { return vshrq_n_u8(v, 4); }
inline Bytes16 interleave_low16(Bytes16 a, Bytes16 b) { return vzip1q_u8(a, b); }
inline Bytes16 interleave_high16(Bytes16 a, Bytes16 b) { return vzip2q_u8(a, b); }
// Each lane narrowed to four bits, so that one 64-bit word holds them all.
inline LaneMask lanes16(Bytes16 hits)
{
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(hits), 4)), 0);
}
// NEON has no mask of a bit a lane: each half's true lanes, weighted 1 to 128,
// are summed.
inline unsigned lane_bits16(Bytes16 hits)
{
    static constexpr unsigned char weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                  1, 2, 4, 8, 16, 32, 64, 128};
    const Bytes16 bits = vandq_u8(hits, vld1q_u8(weights));
    return vaddv_u8(vget_low_u8(bits)) | static_cast<unsigned>(vaddv_u8(vget_high_u8(bits))) << 8;
}
inline unsigned first_lane(LaneMask lanes)
{
    return static_cast<unsigned>(__builtin_ctzll(lanes)) / lane_bits;
}
inline bool all16(Bytes16 hits) { return vminvq_u8(hits) == 0xFF; }
// NEON has the table lookup in its base set.
#define LINETEX_LOOKUP_TARGET
inline Bytes16 lookup16(Bytes16 table, Bytes16 index) { return vqtbl1q_u8(table, index); }
#endif

// The index of the first true lane of a mask, 16 when none is (on x86-64 a bit
// past the sixteen lanes' stands for "none", without a test).
#if defined(__SSE2__)
inline unsigned first_of(LaneMask lanes) { return first_lane(lanes | 1u << 16); }
#else
inline unsigned first_of(LaneMask lanes) { return lanes == 0 ? 16 : first_lane(lanes); }
#endif
inline unsigned first16(Bytes16 hits) { return first_of(lanes16(hits)); }
// The lanes that are not true: on SSE2 cheaper than a test made the other way
// round (SSE2 has no "not equal").
inline LaneMask other_lanes16(Bytes16 hits) { return ~lanes16(hits) & all_lanes; }
// The lanes whose byte is not zero, as a mask.
inline LaneMask nonzero_lanes16(Bytes16 v) { return other_lanes16(equal16(v, splat16(0))); }
// The index of the first byte that is not c, 16 when all are.
inline unsigned first_unequal16(Bytes16 v, unsigned char c)
{
    return first_of(other_lanes16(equal16(v, splat16(c))));
}
// True in each lane that holds the byte of a or of b (both splatted).
inline Bytes16 equal_either16(Bytes16 v, Bytes16 a, Bytes16 b)
{
    return either16(equal16(v, a), equal16(v, b));
}

#endif
