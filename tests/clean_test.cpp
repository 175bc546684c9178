// Every way clean_block has of squeezing out CR bytes and cutting at a 0x1A
// against the definition, a byte at a time: a table of edge cases, then random
// blocks of every CR density with the 0x1A anywhere.
#include "kernel_sets.hpp"
#include "textio/clean.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <random>
#include <string>
#include <vector>

namespace {

using CleanFn = std::size_t (*)(unsigned char*, std::size_t, bool&);

struct Path {
    std::string name;
    CleanFn clean;
};

// Each kernel set's way that this processor runs, and the one clean_block picks.
std::vector<Path> paths()
{
    std::vector<Path> all;
    for (const Kernels* set : runnable_kernels())
        all.push_back({std::string(set->name), set->clean_block});
    all.push_back({"chosen", clean_block});
    return all;
}

struct Cleaned {
    std::string bytes;
    bool cut = false;
};

// The definition: every CR dropped, nothing from the first 0x1A on.
Cleaned model(const std::string& block)
{
    Cleaned want;
    for (char c : block) {
        if (c == '\x1a') {
            want.cut = true;
            break;
        }
        if (c != '\r')
            want.bytes += c;
    }
    return want;
}

// Cleans a copy of `block` in place, in memory of exactly its size, so that the
// sanitizer build sees any load or store past its end.
Cleaned run(const Path& path, const std::string& block)
{
    auto buf = std::make_unique<unsigned char[]>(block.size());
    std::copy(block.begin(), block.end(), buf.get());
    Cleaned got;
    const std::size_t n = path.clean(buf.get(), block.size(), got.cut);
    EXPECT_LE(n, block.size()) << path.name;
    got.bytes.assign(reinterpret_cast<const char*>(buf.get()), std::min(n, block.size()));
    return got;
}

// Where the result parts from the definition, or nothing when it does not.
std::string mismatch(const Cleaned& got, const Cleaned& want)
{
    if (got.cut != want.cut)
        return got.cut ? "cut at a 0x1A that is not there" : "not cut at the 0x1A";
    if (got.bytes == want.bytes)
        return {};
    std::size_t at = 0;
    while (at < got.bytes.size() && at < want.bytes.size() && got.bytes[at] == want.bytes[at])
        ++at;
    return "kept " + std::to_string(got.bytes.size()) + " bytes, want " +
           std::to_string(want.bytes.size()) + "; first difference at " + std::to_string(at);
}

std::string crs(std::size_t n) { return std::string(n, '\r'); }

TEST(CleanBlock, EdgeCasesOnEveryPath)
{
    const std::string sixteen = "0123456789abcdef";
    const std::vector<std::string> cases = {
        "",
        "\r",
        "\x1a",
        "\x1a" "abc",
        "a\rb",
        "\r\n",
        crs(16),
        crs(17),
        crs(100),
        crs(15) + "\x1a" + crs(16),
        crs(16) + "\x1a" "x",
        sixteen + sixteen + sixteen,
        sixteen + "\r" + sixteen + sixteen,
        "\r" + sixteen + sixteen + sixteen + "\r",
        sixteen.substr(0, 15) + "\x1a" + sixteen,
        sixteen + "\x1a" + sixteen,
        sixteen + sixteen + crs(1) + "\x1a",
        "\rx\rx\rx\rx\rx\rx\rx\rx\rx\rx\rx\rx\rx\rx\rx\rx\rx\rx",
        "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\n",
        // All other 254 byte values, and a CR among them at a half's edges.
        [] {
            std::string all;
            for (int c = 0; c < 256; ++c)
                if (c != '\r' && c != 0x1a)
                    all += static_cast<char>(c);
            all.insert(7, "\r");
            all.insert(16, "\r\r");
            return all;
        }(),
    };
    for (const Path& path : paths())
        for (const std::string& block : cases) {
            const std::string wrong = mismatch(run(path, block), model(block));
            EXPECT_EQ(wrong, "") << path.name << " on " << testing::PrintToString(block);
        }
}

// One CR or one 0x1A at every place of the first 300 among all other byte
// values: each lane of each look at many bytes sees it, after plain looks.
TEST(CleanBlock, OneStopByteAnywhereAmongAllOthers)
{
    std::string others;
    for (int c = 0; c < 256; ++c)
        if (c != '\r' && c != 0x1a)
            others += static_cast<char>(c);
    const std::string plain = others + others;
    for (const Path& path : paths())
        for (char stop : {'\r', '\x1a'})
            for (std::size_t at = 0; at < 300; ++at) {
                std::string block = plain;
                block[at] = stop;
                const std::string wrong = mismatch(run(path, block), model(block));
                ASSERT_EQ(wrong, "") << path.name << ": " << (stop == '\r' ? "CR" : "0x1A") << " at " << at;
            }
}

// A block of n bytes, each a CR with probability cr_per_4 / 4, the others any
// byte but CR and 0x1A; a 0x1A at sub_at when that is within it.
std::string random_block(std::mt19937& rng, std::size_t n, unsigned cr_per_4, std::size_t sub_at)
{
    std::uniform_int_distribution<int> quarter(0, 3), byte(0, 253);
    std::string block(n, '\0');
    for (char& c : block) {
        if (quarter(rng) < static_cast<int>(cr_per_4)) {
            c = '\r';
            continue;
        }
        int b = byte(rng);
        b += b >= '\r';
        b += b >= 0x1a;
        c = static_cast<char>(b);
    }
    if (sub_at < n)
        block[sub_at] = '\x1a';
    return block;
}

TEST(CleanBlock, RandomBlocksOnEveryPath)
{
    const std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 100; ++n)
        lengths.push_back(n);
    lengths.push_back(65536);
    const std::vector<Path> all = paths();
    std::uint32_t seed = 1;
    for (std::size_t n : lengths)
        for (unsigned cr_per_4 : {0u, 1u, 2u, 4u})
            for (std::size_t sub_at : std::set<std::size_t>{none, 0, 15, 16, n / 2, n - 1}) {
                if (sub_at != none && sub_at >= n)
                    continue;
                std::mt19937 rng(seed);
                const std::string block = random_block(rng, n, cr_per_4, sub_at);
                const Cleaned want = model(block);
                for (const Path& path : all) {
                    const std::string wrong = mismatch(run(path, block), want);
                    ASSERT_EQ(wrong, "") << path.name << ": seed " << seed << ", " << n
                                         << " bytes, CR density " << cr_per_4 << "/4, 0x1A at "
                                         << (sub_at == none ? "none" : std::to_string(sub_at));
                }
                ++seed;
            }
}

}  // namespace
