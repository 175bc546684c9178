// Cleaning a block of input as it is read: the DOS convention's CR bytes go, and
// a 0x1A ends the input.
#pragma once

#include "textio/scan.hpp"

#include <cstddef>

// Drops every CR byte of the n bytes at p, moving the rest down in place, and cuts
// the block at the first 0x1A, setting `exhausted` when there is one (left as it
// is otherwise). Returns the number of bytes kept.
std::size_t clean_block(unsigned char* p, std::size_t n, bool& exhausted);

// The ways clean_block has of doing it, all with the same result; it takes the
// fastest that the build and the processor have. The tests compare them.
std::size_t clean_block_bytes(unsigned char* p, std::size_t n, bool& exhausted);
#if defined(LINETEX_VECTOR_SCAN)
// Runs of bytes between CRs, moved 16 at a time.
std::size_t clean_block_runs(unsigned char* p, std::size_t n, bool& exhausted);
#endif
#if defined(LINETEX_VECTOR_SCAN)
// Sixteen bytes a step, however many of them are CRs; on x86-64 only where the
// processor has SSSE3.
std::size_t clean_block_squeeze(unsigned char* p, std::size_t n, bool& exhausted);
#endif
#if defined(LINETEX_VECTOR_SCAN) && defined(__SSE2__)
// Thirty-two bytes a step; only where the processor has AVX2.
std::size_t clean_block_wide(unsigned char* p, std::size_t n, bool& exhausted);
// Sixty-four bytes a step; only where the processor has AVX-512 with VBMI2.
std::size_t clean_block_compress(unsigned char* p, std::size_t n, bool& exhausted);
#endif
