#include "textio/clean.hpp"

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

std::size_t clean_block(unsigned char* p, std::size_t n, bool& exhausted)
{
#if defined(LINETEX_VECTOR_SCAN)
    return clean_block_runs(p, n, exhausted);
#else
    return clean_block_bytes(p, n, exhausted);
#endif
}
