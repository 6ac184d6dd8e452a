#include <string.h>

#include <bit>
#include <cstring>

#include "engine/byte_bits.h"
#include "engine/join_options.h"

namespace plaitrex {
namespace {

// Whether an LF that no CR stands right before lies in [begin, end); previousIsCr tells what
// stands before begin.
bool HasLoneLf(const char* begin, const char* end, bool previousIsCr) {
    std::uint64_t carry = previousIsCr;
    const char* block = begin;
    for (; static_cast<std::size_t>(end - block) >= kBlock; block += kBlock) {
        const std::uint64_t cr = ByteBits(block, '\r');
        if ((ByteBits(block, '\n') & ~((cr << 1) | carry)) != 0) return true;
        carry = cr >> (kBlock - 1);
    }
    for (bool afterCr = carry != 0; block < end; afterCr = *block++ == '\r') {
        if (*block == '\n' && !afterCr) return true;
    }
    return false;
}

}  // namespace

std::optional<LineEnds> LineEndsFound(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const void* const cr = std::memchr(begin, '\r', text.size());
    if (cr == nullptr) {
        // Any LF will do, and a text ends with one more often than not: looked for from the end.
        if (::memrchr(begin, '\n', text.size()) != nullptr) return LineEnds::LF;
        return std::nullopt;
    }
    // Before the first CR every LF is a lone one.
    const auto* const firstCr = static_cast<const char*>(cr);
    if (std::memchr(begin, '\n', static_cast<std::size_t>(firstCr - begin)) != nullptr ||
        HasLoneLf(firstCr + 1, end, true)) {
        return std::nullopt;
    }
    return LineEnds::CR;
}

}  // namespace plaitrex
