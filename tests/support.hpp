// What the unit tests share: a source converted in memory, the way the program
// converts files, and comparisons of the bytes it gives.
#pragma once

#include "converter/converter.hpp"
#include "memory/convert_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct Converted {
    std::string out;       // the LaTeX bytes, CR LF line ends
    std::string messages;  // what went to the message stream
    ConversionState state;
};

// `pieces`: sizes of successive reads (cycled); empty reads as a file does.
// `stale`: what the input buffer holds past the bytes read (see MemoryRun).
// Output in blocks goes through the loop over buffered lines, a terminal's
// (Flush::lines) through handle_line alone.
inline Converted convert_to(std::string_view source, Flush mode, std::vector<std::size_t> pieces = {},
                            unsigned char stale = 0)
{
    MemorySource src;
    src.data = source;
    src.pieces = std::move(pieces);
    MemorySink out_sink, msg_sink;
    const Outcome run = run_conversion(src, out_sink, msg_sink, {.out_mode = mode, .stale = stale});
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
