// The scalar kernel set: a byte at a time, on any processor, and no loop over
// buffered lines (every line goes through handle_line). The definitions the
// others are held to run here too, in the same binary.
#include "converter/put_text.hpp"
#include "kernels/kernels.hpp"
#include "textio/clean_loops.hpp"

namespace {

struct Scalar {
    static constexpr bool bytes16 = false;
};

bool runs_anywhere() { return true; }

std::size_t clean_block_scalar(unsigned char* p, std::size_t n, bool& exhausted)
{
    return static_cast<std::size_t>(clean_bytes(p, p, p + n, exhausted) - p);
}

std::size_t put_text_scalar(std::string_view text, int next, TextPlace place, ConversionState& state,
                            Output& out)
{
    return translate_text<Scalar>(text, next, place, state, out);
}

bool no_buffered_lines(Input&, Output&, Output&, ConversionState&) { return false; }

}  // namespace

extern const Kernels scalar_kernels;
const Kernels scalar_kernels = {"scalar", runs_anywhere, clean_block_scalar, put_text_scalar,
                                no_buffered_lines};
