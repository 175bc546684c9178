// Cleaning a block of input as it is read: the DOS convention's CR bytes go, and
// a 0x1A ends the input.
#pragma once

#include <cstddef>

// Drops every CR byte of the n bytes at p, moving the rest down in place, and cuts
// the block at the first 0x1A, setting `exhausted` when there is one (left as it
// is otherwise). Returns the number of bytes kept. Each kernel set has its own
// way (kernels/), all with the same result.
std::size_t clean_block(unsigned char* p, std::size_t n, bool& exhausted);
