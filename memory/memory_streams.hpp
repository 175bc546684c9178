// In-memory byte sources and sinks for the tests and the fuzz target: the textio code
// that serves files, fed in pieces of chosen sizes. Not part of the program.
#pragma once

#include "textio/textio.hpp"

#include <cstddef>
#include <string>
#include <vector>

struct MemorySource {
    std::string_view data;
    std::size_t pos = 0;
    std::vector<std::size_t> pieces;  // the sizes of successive reads, cycled; none: whole reads
    std::size_t next_piece = 0;
    bool fail_at_end = false;         // report a read error instead of the end
};

struct MemorySink {
    std::string bytes;
    std::vector<std::size_t> writes;  // the size of every write received
    std::size_t fail_after = std::string::npos;  // fail once this many bytes were taken
};

long memory_read(void* ctx, unsigned char* buf, std::size_t size);
bool memory_write(void* ctx, const unsigned char* buf, std::size_t size);
