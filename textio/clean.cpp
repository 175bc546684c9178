#include "textio/clean.hpp"

#include "textio/scan.hpp"

std::size_t clean_block(unsigned char* p, std::size_t n, bool& exhausted)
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
#if defined(LINETEX_VECTOR_SCAN)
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
#endif
        *dst++ = *src++;
    }
    return static_cast<std::size_t>(dst - p);
}

