/*
 * Runs the converter over memory: run_conversion ties a source and two sinks to one Input and two
 * Outputs, converts, flushes both, then hands back the flags.
 */
#include "memory/convert_memory.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Both pointers are borrowed from run_conversion's arguments, which outlive every read.
struct WatchedRead {
    MemorySource* src;
    const std::function<void()>* before_read;
};

long watched_read(void* ctx, unsigned char* buf, std::size_t size)
{
    auto& w = *static_cast<WatchedRead*>(ctx);
    (*w.before_read)();
    return memory_read(w.src, buf, size);
}

}  // namespace

std::unique_ptr<Output> memory_output(MemorySink& sink, Flush mode)
{
    auto out = std::make_unique<Output>();
    output_init(*out, memory_write, &sink, mode);
    return out;
}

Outcome run_conversion(MemorySource& src, MemorySink& out_sink, MemorySink& msg_sink,
                       const MemoryRun& how)
{
    // Only the bytes a read or a look past one may reach are filled: most sources
    // are short, and the tests convert many.
    std::unique_ptr<Input> in(new Input);
    std::memset(in->buf, how.stale, std::min(sizeof in->buf, buffer_line + src.data.size() + input_slack));
    WatchedRead watched{&src, &how.before_read};
    // Calling an empty std::function throws std::bad_function_call, so watched_read goes in only
    // when there is something to call.
    if (how.before_read)
        input_init(*in, watched_read, &watched);
    else
        input_init(*in, memory_read, &src);
    const auto out = memory_output(out_sink, how.out_mode);
    const auto msgs = memory_output(msg_sink, how.msg_mode);
    hold_messages(*msgs, *in, *out);
    Outcome run;
    convert_stream(*in, *out, *msgs, run.state);
    // Output is flushed before messages, so in a shared sink what is left of it lands first; a
    // write that fails only here still sets the flag.
    run.write_failed = !output_flush(*out);
    output_flush(*msgs);
    run.read_failed = in->failed;
    return run;
}
