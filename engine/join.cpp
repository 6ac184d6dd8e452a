#include "engine/join.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/input_text.h"
#include "engine/output_file.h"

namespace plaitrex {
namespace {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kQuickCopy = 32;

// Bit i is set when byte i of the kBlock bytes at p is a CR.
std::uint64_t CrBits(const char* p) {
    std::uint64_t bits = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    for (std::size_t i = 0; i < kBlock; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto mask = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
        bits |= std::uint64_t{mask} << i;
    }
#else
    for (std::size_t i = 0; i < kBlock; ++i) bits |= std::uint64_t{p[i] == '\r'} << i;
#endif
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

    // Puts one segment into the output with what goes around it. A segment that fits the buffer
    // is assembled in place; a short one is moved as one fixed-size copy when the text runs on
    // far enough, which is cheaper than a copy of the exact length (the bytes past it are
    // overwritten by what comes next).
    auto take = [&](const char* segmentEnd, const char* next) {
        const auto length = static_cast<std::size_t>(segmentEnd - position);
        if (taken == 0) {
            ++counters.LinesOut;
            counters.LinesIn += count;
            lineReady(counters);
        }
        const bool separated = taken != 0 && options.SpacePad;
        const bool lineEnds = ++taken == count;
        if (lineEnds) taken = 0;
        const std::size_t room = 1 + std::max(length, width) + kQuickCopy + 2;
        if (room <= OutputFile::kCapacity) {
            char* d = out.Reserve(room);
            *d = ' ';
            d += separated;
            if (length <= kQuickCopy && end - position >= std::ptrdiff_t{kQuickCopy}) {
                std::memcpy(d, position, kQuickCopy);
            } else {
                std::memcpy(d, position, length);
            }
            d += length;
            if (length < width) d = std::fill_n(d, width - length, ' ');
            std::memcpy(d, "\r\n", 2);
            out.Commit(d + 2 * lineEnds);
        } else {
            if (separated) out.Put(" ", 1);
            out.Put(position, length);
            if (length < width) out.PutSpaces(width - length);
            if (lineEnds) out.Put("\r\n", 2);
        }
        position = next;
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
