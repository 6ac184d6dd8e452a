// The display columns of long texts of characters above 127, counted 64 bytes at a time.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/byte_bits.h"

namespace plaitrex {

// The display columns of a text taken a block of kBlock bytes at a time, in order, without
// decoding its characters: what each block's bytes count fewer columns than they are long (the
// followers of a sequence none, a wide character one more) is classified 64 bytes at once, so
// that a stretch's columns are its length less the difference of the deficits at its two ends.
// A stretch that begins before the end of a block the tally could not vouch for (a byte that
// is no character of a sequence, a four-byte character, a sequence the text's end cuts short)
// is to be measured by DisplayColumns instead.
class ColumnTally {
public:
    // Whether this processor has what a tally needs (SSSE3 and POPCNT).
    static bool Available();
    // How many bytes at a time a block's bytes are classified: SSSE3's 16, AVX2's 32 or
    // AVX-512's 64, the widest the processor has. Each counts the same.
    enum class Lanes { k16, k32, k64 };
    static bool Has(Lanes lanes);
    static Lanes Widest();

    // begin: where the text begins, and the first block with it.
    explicit ColumnTally(const char* begin, Lanes lanes = Widest())
        : irregularEnd_(begin), lanes_(lanes) {}

    // Takes the kBlock bytes at p, which follow the block taken before or begin the text; end
    // is where the text ends.
    void Take(const char* p, const char* end) {
        base_ += std::popcount(fewer_) - std::popcount(more_);
        start_ = p;
        if (carry_ == 0 && (HighBits32(p) | HighBits32(p + 32)) == 0) {
            fewer_ = more_ = 0;
        } else if (lanes_ == Lanes::k64) {
            Classify64(p, end);
        } else if (lanes_ == Lanes::k32) {
            Classify32(p, end);
        } else {
            Classify(p, end);
        }
    }
    // How many columns fewer than bytes the text has before a byte of the block taken last.
    // Counts bits, but in an ASCII block; a caller compiled for POPCNT (PLAITREX_TALLY_TARGET)
    // counts them in one step, here and in Take.
    std::int64_t DeficitAt(const char* at) const {
        if ((fewer_ | more_) == 0) return base_;
        const std::uint64_t before = (std::uint64_t{1} << (at - start_)) - 1;
        return base_ + std::popcount(fewer_ & before) - std::popcount(more_ & before);
    }
    // Whether the stretch from 'from' to a byte of the block taken last can be measured here.
    bool Vouches(const char* from) const { return from >= irregularEnd_; }

    struct BlockMasks;

private:
    void Classify(const char* p, const char* end);
    void Classify32(const char* p, const char* end);
    void Classify64(const char* p, const char* end);
    // Takes the block at p by its bytes' masks; plane: PlaneColumns().
    void Count(const BlockMasks& masks, const char* p, const char* end, const std::uint8_t* plane);

    const char* start_ = nullptr;
    const char* irregularEnd_;
    Lanes lanes_;
    std::int64_t base_ = 0;    // the deficit before the block taken last
    std::uint64_t fewer_ = 0;  // its bytes that count a column less: followers, and leads
                               // of characters of no width
    std::uint64_t more_ = 0;   // and those that count one more: leads of wide characters
    std::uint64_t carry_ = 0;  // the bytes of the next block that must follow a sequence
};

// What a function that uses a ColumnTally is compiled for, so that its bits are counted in one
// step; called only where ColumnTally::Available().
#if defined(__x86_64__) || defined(__i386__)
#define PLAITREX_TALLY_TARGET __attribute__((target("popcnt")))
#else
#define PLAITREX_TALLY_TARGET
#endif

}  // namespace plaitrex
