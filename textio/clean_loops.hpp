// The loops that clean a block of input (textio/clean.hpp), which the kernel
// sets (kernels/) are made of: the byte loop, and the table shuffles that
// squeeze the CRs out of 16 bytes at a time however many they are.
#pragma once

#include "textio/scan.hpp"
#include "textio/vector.hpp"

#include <cstddef>

// Each kernel file has its own copy: the tables' places are then known when
// the program is linked, and a loop reads them without a lookup.
namespace {

// The bytes from src on, a byte at a time, written from dst on (dst <= src) up
// to the end or a 0x1A; returns where the kept bytes end.
inline unsigned char* clean_bytes(unsigned char* dst, const unsigned char* src,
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

#if defined(LINETEX_VECTOR_SCAN)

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
#else
inline Bytes16 load_gather(const unsigned char* low, const unsigned char* high)
{
    return vcombine_u8(vld1_u8(low), vld1_u8(high));
}
inline void store_low8(unsigned char* p, Bytes16 v) { vst1_u8(p, vget_low_u8(v)); }
inline void store_high8(unsigned char* p, Bytes16 v) { vst1_u8(p, vget_high_u8(v)); }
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
LINETEX_LOOKUP_TARGET inline unsigned char* squeeze_rest(unsigned char* dst, const unsigned char* src,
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

// Sixteen bytes a step, however many of them are CRs.
LINETEX_LOOKUP_TARGET inline std::size_t clean_block_squeeze(unsigned char* p, std::size_t n,
                                                             bool& exhausted)
{
    const unsigned char* const src = find_either(p, p + n, '\r', 0x1A);
    return static_cast<std::size_t>(squeeze_rest(p + (src - p), src, p + n, exhausted) - p);
}

#endif

}  // namespace
