// The kernel sets the build has, the one this run uses, and the functions
// that stand for its loops.
#include "kernels/kernels.hpp"

#include "converter/internal.hpp"
#include "textio/clean.hpp"

// Each set's table, in its own file.
extern const Kernels scalar_kernels;
#if defined(LINETEX_KERNELS_SSE2)
extern const Kernels sse2_kernels;
#endif
#if defined(LINETEX_KERNELS_SSSE3)
extern const Kernels ssse3_kernels;
#endif
#if defined(LINETEX_KERNELS_AVX2)
extern const Kernels avx2_kernels;
#endif
#if defined(LINETEX_KERNELS_NEON)
extern const Kernels neon_kernels;
#endif

namespace {

// Arrays, not vectors: the choice is made before main, and a first allocation
// costs more than a run on a short input.
constexpr const Kernels* built[] = {
    &scalar_kernels,
#if defined(LINETEX_KERNELS_SSE2)
    &sse2_kernels,
#endif
#if defined(LINETEX_KERNELS_SSSE3)
    &ssse3_kernels,
#endif
#if defined(LINETEX_KERNELS_AVX2)
    &avx2_kernels,
#endif
#if defined(LINETEX_KERNELS_NEON)
    &neon_kernels,
#endif
};

constexpr std::string_view family[] = {
#if defined(__x86_64__)
    "scalar", "sse2", "ssse3", "avx2",
#elif defined(__aarch64__)
    "scalar", "neon",
#else
    "scalar",
#endif
};

}  // namespace

std::span<const Kernels* const> built_kernels() { return built; }

std::span<const std::string_view> family_kernels() { return family; }

namespace {

const Kernels* widest_running()
{
    const Kernels* widest = nullptr;
    for (const Kernels* set : built_kernels())
        if (set->runs_here())
            widest = set;
    return widest;
}

}  // namespace

const Kernels* running_kernels = widest_running();

void use_kernels(const Kernels& set) { running_kernels = &set; }

std::size_t clean_block(unsigned char* p, std::size_t n, bool& exhausted)
{
    return running_kernels->clean_block(p, n, exhausted);
}

std::size_t put_text(std::string_view text, int next, TextPlace place, ConversionState& state,
                     Output& out)
{
    return running_kernels->put_text(text, next, place, state, out);
}

bool convert_buffered_lines(Input& in, Output& out, Output& messages, ConversionState& state)
{
    return running_kernels->convert_buffered_lines(in, out, messages, state);
}
