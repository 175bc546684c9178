// The NEON kernel set, which every arm64 processor runs: specials found among
// 16 bytes by the table lookup of their nibbles, the CRs of a block squeezed out
// 16 bytes a step by shuffles.
#include "kernels/kernels.hpp"
#include "textio/vector.hpp"

#if defined(LINETEX_VECTOR_SCAN) && defined(__ARM_NEON)

#include "converter/buffered_lines.hpp"
#include "converter/put_text.hpp"
#include "textio/clean_loops.hpp"

namespace {

struct Neon : Windows16<Neon> {
    static constexpr bool bytes16 = true;
    static constexpr bool dense_windows = false;
    static constexpr bool dense_after_plain = false;
    static Bytes16 special_lanes(Bytes16 v) { return special_lanes_nibbles(v); }
    static unsigned first_special(Bytes16 v) { return first_special_nibbles(v); }
};

bool runs_on_arm64() { return true; }

std::size_t put_text_neon(std::string_view text, int next, TextPlace place, ConversionState& state,
                          Output& out)
{
    return translate_text<Neon>(text, next, place, state, out);
}

bool convert_buffered_lines_neon(Input& in, Output& out, Output& messages, ConversionState& state)
{
    return convert_lines<Neon>(in, out, messages, state);
}

}  // namespace

extern const Kernels neon_kernels;
const Kernels neon_kernels = {"neon", runs_on_arm64, clean_block_squeeze, put_text_neon,
                              convert_buffered_lines_neon};

#endif
