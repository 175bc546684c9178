// Text streams in the DOS convention, over any byte source and sink.
//
// Reading drops every CR byte and ends the input at the first 0x1A; writing turns
// each newline into CR LF. The converter above sees and writes single newlines only.
#pragma once

#include "textio/scan.hpp"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

// A byte source: fills up to `size` bytes, returns how many (0 at the end, -1 on failure).
using ReadFn = long (*)(void* ctx, unsigned char* buf, std::size_t size);
// A byte sink: writes all `size` bytes, or returns false.
using WriteFn = bool (*)(void* ctx, const unsigned char* buf, std::size_t size);

// Large reads keep system calls rare; the block never grows.
constexpr std::size_t input_block = 64 * 1024;
// Room past the block, so that a 64-byte load at any buffered byte stays within
// the buffer; the bytes past `end` are stale, and a scan must stop at `end`.
constexpr std::size_t input_slack = 64;
// The bytes kept for the next read stand so that the read lands on a 64-byte
// line (room for that before the block): the system copies into the buffer
// faster so. The output's buffer starts on one, so that every block written
// from it does.
constexpr std::size_t buffer_line = 64;
// Files and pipes receive the output in blocks of this size.
constexpr std::size_t output_block = 512;
// Room past the block for whole 16-byte stores (put_run16, output_reach).
constexpr std::size_t output_slack = 128;
// A loop that puts bytes through output_past holds up to this many before its
// full blocks go out, one after another: a block at a time, the place's test
// would turn and the rest would be moved to the front 32 times as often. The
// blocks are the same; a loop gives them up at its end (output_commit) and
// before a message, so that they go out when they would one at a time.
constexpr std::size_t output_hold = 32 * output_block;
static_assert(output_hold % output_block == 0, "the held bytes are whole blocks");

struct Output;

struct Input {
    ReadFn read = nullptr;
    void* ctx = nullptr;
    Output* messages = nullptr;          // held messages, written out before each read
    const unsigned char* cur = nullptr;  // next unread byte
    const unsigned char* end = nullptr;  // one past the last cleaned byte
    bool exhausted = false;              // the source ended, or a 0x1A was seen
    bool failed = false;                 // the source reported a read error
    alignas(buffer_line) unsigned char buf[buffer_line + input_block + input_slack];
};

void input_init(Input& in, ReadFn read, void* ctx);

// Appends the next cleaned bytes after the unread ones; false when none came
// (end of input or read failure).
bool input_fill(Input& in);

// True when an unread byte is buffered, or a read gave one.
inline bool input_more(Input& in)
{
    return in.cur != in.end || input_fill(in);
}

// Makes at least `n` (at most input_block) unread bytes available if the input
// still has them; returns whether it could.
inline bool input_ensure(Input& in, std::size_t n)
{
    while (static_cast<std::size_t>(in.end - in.cur) < n)
        if (!input_fill(in))
            return false;
    return true;
}

// What input_peek gives when no byte is next.
constexpr int input_end = -1;      // the input ended
constexpr int input_unknown = -2;  // a read failed: the next byte is not known

// The next byte without taking it, or input_end, or input_unknown.
inline int input_peek(Input& in)
{
    if (!input_more(in))
        return in.failed ? input_unknown : input_end;
    return *in.cur;
}

enum class Flush {
    blocks,   // full 512-byte blocks; the rest when flushed
    lines,    // a terminal: also flushed at the end of every source line or message
};

struct Output {
    WriteFn write = nullptr;
    void* ctx = nullptr;
    Output* messages = nullptr;  // held messages, written out before each write of these bytes
    Flush mode = Flush::blocks;
    std::size_t len = 0;      // bytes held; below output_block between calls
    bool failed = false;      // a write failed; nothing more reaches the sink
    bool line_start = true;   // the last byte put was a newline (or nothing was put)
    alignas(buffer_line) unsigned char buf[output_hold + output_slack];
};

void output_init(Output& out, WriteFn write, void* ctx, Flush mode);

// Writes out what is held; false if this or an earlier write failed.
bool output_flush(Output& out);

// A line of output is done: a terminal is given it now, so that a message written
// next stands after it.
inline void output_line_done(Output& out)
{
    if (out.mode == Flush::lines)
        output_flush(out);
}

// The out-of-line halves of the verbs below; only textio calls them.
namespace textio_internal {
void put_bytes_slow(Output& out, const unsigned char* p, std::size_t n);
void spill(Output& out);
unsigned char* spill_from(Output& out, unsigned char* at);
}  // namespace textio_internal

// Puts for a loop that keeps its place in a register: it stores bytes from
// output_at(out) on, at most output_reach bytes past the place it last had
// from output_at or output_past, and output_commit ends the run.
constexpr std::size_t output_reach = output_slack;

inline unsigned char* output_at(Output& out) { return out.buf + out.len; }

// The bytes before `at` are put; returns where the next go, which is nearer the
// front after the held blocks were written.
inline unsigned char* output_past(Output& out, unsigned char* at)
{
    if (at < out.buf + output_hold)
        return at;
    return textio_internal::spill_from(out, at);
}

// Writes the full blocks that a run of direct puts holds before `at` (before
// anything else goes out, as a message); returns where the next byte goes.
inline unsigned char* output_blocks_out(Output& out, unsigned char* at)
{
    if (at < out.buf + output_block)
        return at;
    return textio_internal::spill_from(out, at);
}

// Ends a run of direct puts at `at`, and writes the full blocks it holds;
// `line_ended` tells whether the last byte put was a newline (or, when none was
// put, whether the one before was).
inline void output_commit(Output& out, unsigned char* at, bool line_ended)
{
    out.len = static_cast<std::size_t>(at - out.buf);
    out.line_start = line_ended;
    if (out.len >= output_block)
        textio_internal::spill(out);
}

// Puts bytes that hold no newline.
inline void put_bytes(Output& out, const unsigned char* p, std::size_t n)
{
    if (n == 0)
        return;
    out.line_start = false;
    if (n < output_block - out.len) {
        std::memcpy(out.buf + out.len, p, n);
        out.len += n;
        return;
    }
    textio_internal::put_bytes_slow(out, p, n);
}

inline void put_bytes(Output& out, std::string_view s)
{
    put_bytes(out, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

#if defined(LINETEX_VECTOR_SCAN)
static_assert(sizeof(Bytes16) <= output_slack, "a store from the block's last byte stays in the buffer");

// Puts the first n of the 16 bytes in v (none of them a newline), in one store:
// the slack past the block takes the bytes beyond n.
inline void put_run16(Output& out, Bytes16 v, unsigned n)
{
    const std::size_t len = out.len;  // read once: the store may alias it
    store16(out.buf + len, v);
    if (n == 0)
        return;
    out.len = len + n;
    out.line_start = false;
    if (out.len >= output_block)
        textio_internal::spill(out);
}
#endif

inline void put_newline(Output& out)
{
    if (out.len + 2 < output_block) {
        out.buf[out.len++] = '\r';
        out.buf[out.len++] = '\n';
    } else {
        textio_internal::put_bytes_slow(out, reinterpret_cast<const unsigned char*>("\r\n"), 2);
    }
    out.line_start = true;
}

// Ends the line being put, if the last byte put did not end one.
inline void end_open_line(Output& out)
{
    if (!out.line_start)
        put_newline(out);
}

// Puts a line: the bytes (holding no newline), then a newline.
inline void put_line(Output& out, std::string_view s)
{
    put_bytes(out, s);
    put_newline(out);
}

// Puts any bytes, turning each newline among them into CR LF.
void put_string(Output& out, std::string_view s);

// Puts a one-line message: the parts, then a newline. A terminal (Flush::lines)
// gets it at once; otherwise it is held, and messages go out in blocks.
void put_message(Output& out, std::initializer_list<std::string_view> parts);

// The same for a message of one part that holds no newline, without looking.
inline void put_message_line(Output& out, std::string_view line)
{
    put_bytes(out, line);
    put_newline(out);
    if (out.mode == Flush::lines)
        output_flush(out);
}

// Keeps held messages in their place among the rest: what `messages` holds is
// written before each read of `in` and each write of `out`, so that a message
// still comes before any output and any read that follows it (in a shared file,
// a pipe, at a keyboard). Whoever owns the messages flushes them at the end.
void hold_messages(Output& messages, Input& in, Output& out);
