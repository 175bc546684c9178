/*
 * Read and write callbacks over memory, whose ctx must point to a MemorySource or a MemorySink
 * respectively.
 */
#include "memory/memory_streams.hpp"

#include <algorithm>
#include <cstring>

long memory_read(void* ctx, unsigned char* buf, std::size_t size)
{
    auto& src = *static_cast<MemorySource*>(ctx);
    if (src.pos == src.data.size())
        return src.fail_at_end ? -1 : 0;
    std::size_t n = std::min(size, src.data.size() - src.pos);
    if (!src.pieces.empty()) {
        // A piece of 0 counts as 1, since returning 0 would signal the end.
        n = std::min(n, std::max<std::size_t>(1, src.pieces[src.next_piece]));
        src.next_piece = (src.next_piece + 1) % src.pieces.size();
    }
    std::memcpy(buf, src.data.data() + src.pos, n);
    src.pos += n;
    return static_cast<long>(n);
}

bool memory_write(void* ctx, const unsigned char* buf, std::size_t size)
{
    auto& sink = *static_cast<MemorySink*>(ctx);
    // Refused whole: with fail_after 10 and 8 bytes held, 3 more add nothing.
    if (sink.bytes.size() + size > sink.fail_after)
        return false;
    sink.bytes.append(reinterpret_cast<const char*>(buf), size);
    sink.writes.push_back(size);
    return true;
}
