// The byte searches of the line-by-line paths, the program's own, 16 bytes at
// a time where the build has vector code (textio/vector.hpp), a byte at a time
// elsewhere: a C runtime's memchr may scan a byte at a time, and these never
// depend on it.
#pragma once

#include "textio/vector.hpp"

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
    // Whole blocks are scanned for bytes that are rare: 64 bytes a test, up to
    // the last place a test may start from.
    if (e - p >= 64) {
        for (const unsigned char* const last = e - 64; p <= last; p += 64) {
            const Bytes16 h0 = hits(p), h1 = hits(p + 16), h2 = hits(p + 32), h3 = hits(p + 48);
            if (lanes16(either16(either16(h0, h1), either16(h2, h3))) != 0)
                break;
        }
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
