// The SSE2 kernel set, which every x86-64 processor runs: specials found among
// 16 bytes as ranges of bytes, the CRs of a block moved out in runs 16 bytes at
// a time.
#include "kernels/kernels.hpp"
#include "textio/vector.hpp"

#if defined(LINETEX_VECTOR_SCAN) && defined(__SSE2__)

#include "converter/buffered_lines.hpp"
#include "converter/put_text.hpp"
#include "textio/clean_loops.hpp"

namespace {

struct Sse2 : Windows16<Sse2> {
    static constexpr bool bytes16 = true;
    static constexpr bool dense_windows = false;
    static constexpr bool dense_after_plain = false;
    static Bytes16 special_lanes(Bytes16 v) { return special_lanes_ranges(v); }
    static unsigned first_special(Bytes16 v) { return first_special_ranges(v); }
};

bool runs_on_x86_64() { return true; }

// Runs of bytes between CRs, moved 16 at a time.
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

std::size_t put_text_sse2(std::string_view text, int next, TextPlace place, ConversionState& state,
                          Output& out)
{
    return translate_text<Sse2>(text, next, place, state, out);
}

bool convert_buffered_lines_sse2(Input& in, Output& out, Output& messages, ConversionState& state)
{
    return convert_lines<Sse2>(in, out, messages, state);
}

}  // namespace

extern const Kernels sse2_kernels;
const Kernels sse2_kernels = {"sse2", runs_on_x86_64, clean_block_runs, put_text_sse2,
                              convert_buffered_lines_sse2};

#endif
