/*
 * Cuts a text into fixed 64 KiB blocks as its pieces arrive, and flags for each block which line
 * end bytes it holds. The same pass keeps totals for the whole text, from which the kind of line
 * ends is told without another reading. A later search reads only flagged blocks, so it needs the
 * same text that was taken.
 */
#include "engine/line_ends.h"

#include <algorithm>
#include <cstring>

#include "engine/byte_bits.h"

namespace plaitrex {
namespace {

// Whether an LF that no CR stands right before lies in [begin, end); previousIsCr tells what
// stands before begin.
bool HasLoneLf(const char* begin, const char* end, bool previousIsCr) {
    std::uint64_t carry = previousIsCr;
    const char* block = begin;
    for (; static_cast<std::size_t>(end - block) >= kBlock; block += kBlock) {
        const std::uint64_t cr = ByteBits(block, '\r');
        // Shifted up by one, the CR bits mark the bytes right after a CR: in "a\r\nb\n" the CR is
        // bit 1, which clears the LF at bit 2 and leaves the one at bit 4.
        if ((ByteBits(block, '\n') & ~((cr << 1) | carry)) != 0) return true;
        carry = cr >> (kBlock - 1);
    }
    for (bool afterCr = carry != 0; block < end; afterCr = *block++ == '\r') {
        if (*block == '\n' && !afterCr) return true;
    }
    return false;
}

// Small enough that a look for a line end reads little past it, large enough that a gigabyte
// takes 16,384 flags.
constexpr std::size_t kMapBlock = std::size_t{64} << 10;

}  // namespace

void LineEndMap::Take(std::string_view piece) {
    for (std::size_t done = 0; done < piece.size();) {
        const std::size_t block = size_ / kMapBlock;
        // Parts stop at the text's block borders, whatever the piece's size: with 65,000 bytes
        // taken, a piece of 1,000 gives 536 to block 0 and 464 to block 1.
        const std::size_t part = std::min(piece.size() - done, (block + 1) * kMapBlock - size_);
        const char* const bytes = piece.data() + done;
        if (block == hasCr_.size()) {
            hasCr_.push_back(false);
            hasLf_.push_back(false);
        }
        if (std::memchr(bytes, '\r', part) != nullptr) hasCr_[block] = anyCr_ = true;
        if (std::memchr(bytes, '\n', part) != nullptr) {
            hasLf_[block] = anyLf_ = true;
            // lastIsCr_ still describes the byte before this part, so a CR LF split between pieces
            // is not counted as lone.
            loneLf_ = loneLf_ || HasLoneLf(bytes, bytes + part, lastIsCr_);
        }
        lastIsCr_ = bytes[part - 1] == '\r';
        size_ += part;
        done += part;
    }
}

std::optional<LineEnds> LineEndMap::Kinds() const {
    if (!anyCr_) return anyLf_ ? std::optional(LineEnds::LF) : std::nullopt;
    return loneLf_ ? std::nullopt : std::optional(LineEnds::CR);
}

std::size_t LineEndMap::Find(std::string_view text, char lineEnd, std::size_t from) const {
    const std::vector<bool>& has = lineEnd == '\r' ? hasCr_ : hasLf_;
    for (std::size_t block = from / kMapBlock; block < has.size(); ++block) {
        if (!has[block]) continue;
        const std::size_t start = std::max(from, block * kMapBlock);
        const std::size_t end = std::min(text.size(), (block + 1) * kMapBlock);
        const void* const found = std::memchr(text.data() + start, lineEnd, end - start);
        // A flagged block may hold its line end only before from; the search then goes on.
        if (found != nullptr)
            return static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    }
    return std::string_view::npos;
}

}  // namespace plaitrex
