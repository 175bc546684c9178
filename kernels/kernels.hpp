// The kernel sets: for each instruction set, the loops that take the bytes in
// its widths (kernels/NAME.cpp, one file a set), and the one that this run
// uses, chosen once at start by what the processor has. The rest of the program
// calls them through the functions that stand for them (clean_block, put_text,
// convert_buffered_lines), never asking the processor itself.
#pragma once

#include <cstddef>
#include <string_view>
#include <span>

enum class TextPlace;
struct ConversionState;
struct Input;
struct Output;

struct Kernels {
    std::string_view name;  // the instruction set's: "avx2", "neon", ...
    // Whether this processor has the instructions.
    bool (*runs_here)();
    // clean_block of textio/clean.hpp.
    std::size_t (*clean_block)(unsigned char* p, std::size_t n, bool& exhausted);
    // put_text of converter/internal.hpp.
    std::size_t (*put_text)(std::string_view text, int next, TextPlace place, ConversionState& state,
                            Output& out);
    // convert_buffered_lines of converter/internal.hpp.
    bool (*convert_buffered_lines)(Input& in, Output& out, Output& messages, ConversionState& state);
};

// The sets this build has, narrowest first (the CMake option
// LINETEX_WIDEST_KERNELS says up to which); the scalar set is always among them.
std::span<const Kernels* const> built_kernels();

// The names of every set of this processor family, built or not, narrowest
// first (the tests say which they could not run).
std::span<const std::string_view> family_kernels();

// The set this run uses: the widest built one that the processor runs.
extern const Kernels* running_kernels;

// Makes `set` the one used from now on (the tests run each in turn); it must
// be among the built ones and run here.
void use_kernels(const Kernels& set);
