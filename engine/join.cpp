#include "engine/join.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "engine/input_text.h"
#include "engine/output_file.h"

namespace plaitrex {
namespace {

constexpr std::size_t kBlock = 64;

// Bit i is set when byte i of the kBlock bytes at p is a CR. Each byte is tested on its own
// (the sum below never carries into the next byte), so every bit is exact.
std::uint64_t CrBits(const char* p) {
    constexpr std::uint64_t kCr = 0x0D0D0D0D0D0D0D0D, kLow7 = 0x7F7F7F7F7F7F7F7F;
    constexpr std::uint64_t kGather = 0x0102040810204080;  // moves bit 8k to bit 56 + k
    std::uint64_t bits = 0;
    for (std::size_t word = 0; word < kBlock / 8; ++word) {
        std::uint64_t x;
        std::memcpy(&x, p + word * 8, 8);
        x ^= kCr;  // a CR byte is now 0
        const std::uint64_t zeroBytes = ~(((x & kLow7) + kLow7) | x) & ~kLow7;
        bits |= (((zeroBytes >> 7) * kGather) >> 56) << (word * 8);
    }
    return bits;
}

// The join pass proper. Instead of asking for one segment after another, it walks every CR of
// the text in order, a block of bytes at a time, which gives the same segments with a single
// scan; each merged line goes straight into the output buffer.
template <typename LineReady>
JoinCounters JoinText(std::string_view text, const JoinOptions& options, OutputFile& out,
                      LineReady lineReady) {
    const char* const end = text.data() + text.size();
    const std::int64_t count = options.MultiLines;
    const std::size_t width =
        options.MinWidthOn && options.MinWidth > 0 ? static_cast<std::size_t>(options.MinWidth) : 0;
    const char* position = text.data();
    std::int64_t taken = 0;  // segments of the current line so far
    JoinCounters counters;

    auto take = [&](const char* segmentEnd, const char* next) {
        if (taken == 0) {
            ++counters.LinesOut;
            counters.LinesIn += count;
            lineReady(counters);
        } else if (options.SpacePad) {
            out.PutByte(' ');
        }
        const auto length = static_cast<std::size_t>(segmentEnd - position);
        out.Put(position, length, end);
        if (length < width) out.PutSpaces(width - length);
        position = next;
        if (++taken == count) {
            out.PutByte('\r');
            out.PutByte('\n');
            taken = 0;
        }
    };
    auto afterLineEnd = [end](const char* cr) { return cr + 1 + (cr + 1 < end && cr[1] == '\n'); };

    const char* block = text.data();
    for (; static_cast<std::size_t>(end - block) >= kBlock; block += kBlock) {
        for (std::uint64_t bits = CrBits(block); bits != 0; bits &= bits - 1) {
            const char* cr = block + std::countr_zero(bits);
            take(cr, afterLineEnd(cr));
        }
    }
    for (const void* cr; block < end && (cr = std::memchr(block, '\r', end - block)) != nullptr;) {
        block = static_cast<const char*>(cr);
        take(block, afterLineEnd(block));
        ++block;
    }
    // What follows the last CR is one more segment; an empty text still makes one line.
    if (position < end || counters.LinesOut == 0) take(end, end);
    while (taken != 0) take(end, end);
    return counters;
}

}  // namespace

Segment NextSegment(std::string_view inputText, std::int64_t inputLength, std::int64_t position) {
    const std::string_view text = LoadedText(inputText, inputLength);
    const auto length = static_cast<std::int64_t>(text.size());
    if (position < 1) position = 1;
    if (position > length) return {{}, length + 1, false};
    const auto start = static_cast<std::size_t>(position - 1);
    const std::size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) return {text.substr(start), length + 1, false};
    const std::size_t next = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
    return {text.substr(start, cr - start), static_cast<std::int64_t>(next) + 1, true};
}

JoinCounters RunJoin(const std::string& inputText, std::int64_t inputLength,
                     const JoinOptions& options, std::int64_t& totalLinesOut,
                     const JoinProgress& progress) {
    if (options.MultiLines < 1) {
        throw std::invalid_argument("the number of lines to merge must be 1 or more");
    }
    OutputFile out(options.OutputFileName, options.AppendFile);
    if (!options.AppendFile) {
        totalLinesOut = 0;
        if (progress.TotalReset) progress.TotalReset();
    }
    const std::string_view text = LoadedText(inputText, inputLength);
    const JoinCounters counters =
        progress.LineReady
            ? JoinText(text, options, out,
                       [&](const JoinCounters& now) { progress.LineReady(now); })
            : JoinText(text, options, out, [](const JoinCounters&) {});
    out.Close();
    totalLinesOut += counters.LinesOut;
    return counters;
}

}  // namespace plaitrex
