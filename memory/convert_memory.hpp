// A conversion over memory, set up the way the program sets up its files: what
// the unit tests run the converter through. Not part of the program.
#pragma once

#include "converter/converter.hpp"
#include "memory/memory_streams.hpp"

#include <functional>
#include <memory>

// How one conversion over memory runs.
struct MemoryRun {
    Flush out_mode = Flush::blocks;  // Flush::lines: as on a terminal
    Flush msg_mode = Flush::blocks;
    // Runs before every read of the source: what a test sees there is what a
    // program reading the other end of a pipe has been given by then.
    std::function<void()> before_read = {};  // none: reads go straight to the source
    // Fills the input buffer before the first read: the bytes past the buffered
    // ones are what earlier reads left there, and must not count.
    unsigned char stale = 0;
};

// The flags of one conversion over memory, taken after the final flush.
struct Outcome {
    ConversionState state;
    bool read_failed = false;
    bool write_failed = false;  // also when only the final flush failed
};

// An output stream that writes into `sink`, in blocks or line by line.
std::unique_ptr<Output> memory_output(MemorySink& sink, Flush mode);

// Converts `src` into the sinks (one sink for both: output and messages in the
// order they were written), messages held as the program holds them.
Outcome run_conversion(MemorySource& src, MemorySink& out_sink, MemorySink& msg_sink,
                       const MemoryRun& how = {});
