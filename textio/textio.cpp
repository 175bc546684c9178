#include "textio/textio.hpp"

#include "textio/clean.hpp"

#include <algorithm>

namespace {

// Moves bytes within or into the fixed blocks, away from the per-byte paths.
// With glibc's _FORTIFY_SOURCE the move is checked against the block's end, so
// that a length gone wrong stops the program instead of overrunning it.
void block_move(unsigned char* dst, const unsigned char* src, std::size_t n,
                const unsigned char* block_end)
{
#if defined(__GLIBC__) && defined(_FORTIFY_SOURCE) && _FORTIFY_SOURCE > 0
    __builtin___memmove_chk(dst, src, n, static_cast<std::size_t>(block_end - dst));
#else
    (void)block_end;
    std::memmove(dst, src, n);
#endif
}

}  // namespace

void input_init(Input& in, ReadFn read, void* ctx)
{
    in.read = read;
    in.ctx = ctx;
    in.cur = in.end = in.buf;
    in.messages = nullptr;
    in.exhausted = false;
    in.failed = false;
}

bool input_fill(Input& in)
{
    std::size_t kept = static_cast<std::size_t>(in.end - in.cur);
    unsigned char* const start = in.buf + (buffer_line - kept % buffer_line) % buffer_line;
    if (in.cur != start)
        block_move(start, in.cur, kept, in.buf + buffer_line + input_block);
    in.cur = start;
    in.end = start + kept;
    while (!in.exhausted && !in.failed && kept < input_block) {
        unsigned char* dst = start + kept;
        if (in.messages)
            output_flush(*in.messages);  // the read may wait for a user who reads them
        long got = in.read(in.ctx, dst, input_block - kept);
        if (got < 0) {
            in.failed = true;
            break;
        }
        if (got == 0) {
            in.exhausted = true;
            break;
        }
        std::size_t n = clean_block(dst, static_cast<std::size_t>(got), in.exhausted);
        if (n > 0) {
            in.end = dst + n;
            return true;
        }
    }
    return false;
}

void output_init(Output& out, WriteFn write, void* ctx, Flush mode)
{
    out.write = write;
    out.ctx = ctx;
    out.messages = nullptr;
    out.mode = mode;
    out.len = 0;
    out.failed = false;
    out.line_start = true;
}

namespace {

// Hands the first n held bytes to the sink, a block at a time; after a failure
// nothing more goes out.
void write_held(Output& out, std::size_t n)
{
    if (n == 0 || out.failed)
        return;
    // Before the writes, which may end the process (SIGPIPE) before they
    // return; none is made between them.
    if (out.messages)
        output_flush(*out.messages);
    for (std::size_t at = 0; at < n && !out.failed; at += output_block)
        if (!out.write(out.ctx, out.buf + at, std::min(output_block, n - at)))
            out.failed = true;
}

}  // namespace

bool output_flush(Output& out)
{
    write_held(out, out.len);
    out.len = 0;
    return !out.failed;
}

// Writes the full blocks once len has reached output_block, and keeps what lies past them.
void textio_internal::spill(Output& out)
{
    const std::size_t full = out.len / output_block * output_block;
    write_held(out, full);
    out.len -= full;
    block_move(out.buf, out.buf + full, out.len, out.buf + sizeof out.buf);
}

unsigned char* textio_internal::spill_from(Output& out, unsigned char* at)
{
    out.len = static_cast<std::size_t>(at - out.buf);
    spill(out);
    return out.buf + out.len;
}

void textio_internal::put_bytes_slow(Output& out, const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        std::size_t k = std::min(n, output_block - out.len);
        block_move(out.buf + out.len, p, k, out.buf + sizeof out.buf);
        out.len += k;
        p += k;
        n -= k;
        if (out.len == output_block)
            spill(out);
    }
}

void put_string(Output& out, std::string_view s)
{
    while (!s.empty()) {
        std::size_t nl = s.find('\n');
        put_bytes(out, s.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        put_newline(out);
        s.remove_prefix(nl + 1);
    }
}

void put_message(Output& out, std::initializer_list<std::string_view> parts)
{
    for (std::string_view part : parts) {
        // Only a file name can hold a newline: other parts go in whole.
        if (std::memchr(part.data(), '\n', part.size()))
            put_string(out, part);
        else
            put_bytes(out, part);
    }
    put_newline(out);
    if (out.mode == Flush::lines)
        output_flush(out);
}

void hold_messages(Output& messages, Input& in, Output& out)
{
    in.messages = &messages;
    out.messages = &messages;
}
