// libFuzzer target: converts any input the way the program does, through the
// text-stream layer, and checks what must hold for every input.
//
// The first byte of the fuzz input chooses how the source is cut into reads; the
// rest is the source. Properties checked:
//   - cutting the reads differently never changes the output or the messages;
//   - CR bytes inserted anywhere change nothing;
//   - nothing from the first 0x1A on has any effect;
//   - every LF written is the end of a CR LF pair, and every CR begins one;
//   - at the end nothing is left open, and the output ends with a line end;
//   - a terminal's line-by-line writing gives the same bytes as 512-byte blocks,
//     and blocks are exactly 512 bytes but for the last;
//   - when a read fails, at a place the first byte picks, the output and messages
//     are a beginning of those of the complete input, and also of those of an input
//     that goes on in a way that keeps every group open: nothing is guessed or
//     closed at the failure.
#include "converter/converter.hpp"
#include "kernels/kernels.hpp"
#include "tests/memory_streams.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Result {
    std::string out;
    std::string messages;
    std::vector<std::size_t> writes;
    ConversionState state;
};

Input input;
Output output;
Output messages;

enum class End { normal, read_error };

Result convert(std::string_view source, std::vector<std::size_t> pieces,
               Flush mode = Flush::blocks, End end = End::normal)
{
    MemorySource src;
    src.data = source;
    src.pieces = std::move(pieces);
    src.fail_at_end = end == End::read_error;
    MemorySink out_sink, msg_sink;
    input_init(input, memory_read, &src);
    output_init(output, memory_write, &out_sink, mode);
    output_init(messages, memory_write, &msg_sink, Flush::blocks);
    hold_messages(messages, input, output);
    Result r;
    convert_stream(input, output, messages, r.state);
    output_flush(output);
    output_flush(messages);
    if (input.failed != (end == End::read_error) || output.failed)
        std::abort();
    r.out = std::move(out_sink.bytes);
    r.messages = std::move(msg_sink.bytes);
    r.writes = std::move(out_sink.writes);
    return r;
}

[[noreturn]] void violated(const char* what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

void check_same(const Result& a, const Result& b, const char* what)
{
    if (a.out != b.out || a.messages != b.messages)
        violated(what);
}

void check_beginning(const Result& part, const Result& whole, const char* what)
{
    if (whole.out.compare(0, part.out.size(), part.out) != 0 ||
        whole.messages.compare(0, part.messages.size(), part.messages) != 0)
        violated(what);
}

void check_line_ends(const std::string& s, const char* what)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            violated(what);
        if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))
            violated(what);
    }
}

// The read after the bytes `before` fails.
void check_read_error(std::string_view before, const Result& whole,
                      const std::vector<std::size_t>& pieces)
{
    if (before.find('\x1a') != std::string_view::npos)
        return;  // the input ends there, before any failing read
    const Result failed = convert(before, pieces, Flush::blocks, End::read_error);
    check_beginning(failed, whole, "a read error wrote what the complete input does not");
    // A comment ends a line cut anywhere; a verbatim line then keeps a verbatim
    // block, a table and a bold group open.
    check_beginning(failed, convert(std::string(before) + "%\n  v\n", {}),
                    "a read error guessed or closed what later input keeps open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned choice = data[0];
    const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);

    const Result whole = convert(source, {});

    // Pieces of 1 to 16 bytes, in a pattern the first byte picks.
    std::vector<std::size_t> pieces;
    for (unsigned i = 0; i < 4; ++i)
        pieces.push_back(1 + ((choice >> (2 * i)) & 3) * (i + 1));
    check_same(whole, convert(source, pieces), "read boundaries changed the result");

    // Every other kernel set the processor runs gives the same bytes.
    const Kernels* const chosen = running_kernels;
    for (const Kernels* set : built_kernels()) {
        if (set == chosen || !set->runs_here())
            continue;
        use_kernels(*set);
        const Result other = convert(source, pieces);
        use_kernels(*chosen);
        check_same(whole, other, "another kernel set changed the result");
    }

    std::string with_cr;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if ((i + choice) % 3 == 0)
            with_cr += '\r';
        with_cr += source[i];
    }
    with_cr += '\r';
    check_same(whole, convert(with_cr, {}), "inserted CR bytes changed the result");

    std::size_t sub = source.find('\x1a');
    if (sub != std::string_view::npos) {
        check_same(whole, convert(source.substr(0, sub), {}), "bytes after 0x1A had an effect");
    } else {
        std::string cut(source.substr(0, choice % (source.size() + 1)));
        std::string tail(source.substr(cut.size()));
        check_same(convert(cut, {}), convert(cut + '\x1a' + tail, {pieces}),
                   "bytes after an inserted 0x1A had an effect");
    }

    check_line_ends(whole.out, "a lone CR or LF in the output");
    check_line_ends(whole.messages, "a lone CR or LF in the messages");
    if (whole.state.in_verbatim || whole.state.in_table || whole.state.in_bold)
        violated("a group was left open at the end");
    if (!whole.out.empty() && whole.out.back() != '\n')
        violated("the output does not end with a line end");

    check_read_error(source.substr(0, source.size() * choice / 255), whole, pieces);

    const Result terminal = convert(source, {}, Flush::lines);
    check_same(whole, terminal, "terminal writing changed the bytes");
    for (std::size_t i = 0; i + 1 < whole.writes.size(); ++i)
        if (whole.writes[i] != output_block)
            violated("a block other than the last is not 512 bytes");
    return 0;
}
