// Runs the converter over memory, the way the program runs it over files.
#pragma once

#include "converter/converter.hpp"
#include "memory_streams.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The flags of one conversion over memory, taken after the final flush.
struct Outcome {
    ConversionState state;
    bool read_failed = false;
    bool write_failed = false;  // also when only the final flush failed
};

// Converts `src` into the sinks, the way the program does over files. `stale`
// fills the input buffer before the first read: the bytes past the buffered ones
// are what earlier reads left there, and must not count.
inline Outcome run_conversion(MemorySource& src, MemorySink& out_sink, MemorySink& msg_sink,
                          Flush mode = Flush::blocks, unsigned char stale = 0)
{
    // Only the bytes a read or a look past one may reach are filled: most sources
    // are short, and the tests convert many.
    std::unique_ptr<Input> in(new Input);
    std::memset(in->buf, stale, std::min(sizeof in->buf, src.data.size() + input_slack));
    auto out = std::make_unique<Output>();
    auto msgs = std::make_unique<Output>();
    input_init(*in, memory_read, &src);
    output_init(*out, memory_write, &out_sink, mode);
    output_init(*msgs, memory_write, &msg_sink, Flush::blocks);
    hold_messages(*msgs, *in, *out);
    Outcome run;
    convert_stream(*in, *out, *msgs, run.state);
    run.write_failed = !output_flush(*out);
    output_flush(*msgs);
    run.read_failed = in->failed;
    return run;
}

struct Converted {
    std::string out;       // the LaTeX bytes, CR LF line ends
    std::string messages;  // what went to the message stream
    ConversionState state;
};

// `pieces`: sizes of successive reads (cycled); empty reads as a file does.
// Output in blocks goes through the loop over buffered lines, a terminal's
// (Flush::lines) through handle_line alone.
inline Converted convert_to(std::string_view source, Flush mode, std::vector<std::size_t> pieces = {},
                            unsigned char stale = 0)
{
    MemorySource src;
    src.data = source;
    src.pieces = std::move(pieces);
    MemorySink out_sink, msg_sink;
    const Outcome run = run_conversion(src, out_sink, msg_sink, mode, stale);
    return {out_sink.bytes, msg_sink.bytes, run.state};
}

inline Converted convert(std::string_view source, std::vector<std::size_t> pieces = {})
{
    return convert_to(source, Flush::blocks, std::move(pieces));
}

// Compares long byte strings, showing where they part instead of all of them.
inline ::testing::AssertionResult same_bytes(std::string_view got, std::string_view want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    auto around = [at](std::string_view s) {
        std::size_t from = at < 20 ? 0 : at - 20;
        return testing::PrintToString(std::string(s.substr(from, 40)));
    };
    return ::testing::AssertionFailure()
           << "sizes " << got.size() << " and " << want.size() << ", first difference at " << at
           << ": got " << around(got) << ", want " << around(want);
}

// Writes `s` with each newline as CR LF: expectations read as plain lines.
inline std::string crlf(std::string_view s)
{
    std::string r;
    for (char c : s) {
        if (c == '\n')
            r += '\r';
        r += c;
    }
    return r;
}
