// What a character of the text is: a well-formed UTF-8 sequence, or else a single byte. Text
// without bytes above 127 is one character a byte, as it always was.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/byte_bits.h"

namespace plaitrex {

// The longest a character can be, in bytes.
constexpr std::size_t kLongestCharacter = 4;

struct Character {
    std::size_t length;  // 1 to 4 bytes
    char32_t code;       // the code point of a sequence; the byte's own value for a lone byte
    bool sequence;       // a well-formed multi-byte sequence (no overlong form, no surrogate,
                         // nothing above U+10FFFF)
};

// The character that begins at p, with end the end of the text (p < end).
Character CharacterAt(const char* p, const char* end);

// Whether [p, end) holds no byte above 127; a word at a time.
inline bool IsAscii(const char* p, const char* end) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const auto load = [](const char* at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (end - p < 8) {
        unsigned high = 0;
        for (; p < end; ++p) high |= static_cast<unsigned char>(*p);
        return (high & 0x80) == 0;
    }
    std::uint64_t high = load(end - 8);  // the last word, which may overlap the one before
    for (; end - p > 8; p += 8) high |= load(p);
    return (high & kHighBits) == 0;
}

// Where the run of ASCII text that begins at from ends: at the first byte above 127, or at to.
const char* AsciiEnd(const char* from, const char* to);

// Counts the display columns of a text a stretch at a time, cluster by cluster (the extended
// grapheme clusters of UAX #29, by utf8proc): the cluster that a stretch's end leaves open is
// measured whole with the stretches that follow, however long it is.
class ColumnCounter {
public:
    // Counts on through [begin, end), which follows what was taken before and begins with a
    // whole character; stops once the clusters ended reach limit columns.
    void Take(const char* begin, const char* end, std::size_t limit);
    // The columns of what was taken, the open cluster counted as it stands.
    std::size_t Columns() const { return closed_ + open_.Columns(); }

private:
    struct Open {
        std::size_t widest = 0;   // the widest of its characters that are not spacing marks
        std::size_t marks = 0;    // the columns of its spacing marks
        std::int32_t first = -1;  // its first character, -1 for a lone byte
        std::size_t characters = 0;
        bool pictographic = false;  // its last character is an Extended_Pictographic one
        bool emoji = false;         // it is an emoji sequence, which counts 2
        std::size_t Columns() const;
    };
    void Add(std::int32_t code);

    std::size_t closed_ = 0;      // the columns of the clusters ended
    Open open_;                   // the cluster not known to be ended
    std::int32_t previous_ = -1;  // the last character, -1 for none or a lone byte
    std::int32_t state_ = 0;      // utf8proc's state between two characters
};

// DisplayColumns of a text that is not all ASCII: decodes it a character at a time.
std::size_t CountColumns(const char* begin, const char* end, std::size_t limit);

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

    // begin: where the text begins, and the first block with it.
    explicit ColumnTally(const char* begin) : irregularEnd_(begin) {}

    // Takes the kBlock bytes at p, which follow the block taken before or begin the text; end
    // is where the text ends.
    void Take(const char* p, const char* end) {
        base_ += std::popcount(fewer_) - std::popcount(more_);
        start_ = p;
        if (carry_ == 0 && (HighBits32(p) | HighBits32(p + 32)) == 0) {
            fewer_ = more_ = 0;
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

private:
    void Classify(const char* p, const char* end);

    const char* start_ = nullptr;
    const char* irregularEnd_;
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

// The display columns of [begin, end), counted only up to limit (the result is at most limit):
// a byte below 128 or outside a sequence 1 (controls and TAB too), a sequence its Unicode
// width from utf8proc (2 for wide and fullwidth characters, 0 for combining marks and
// zero-width characters, the byte-order mark among them). Since no character is narrower in
// columns than in bytes but for those above 127, an ASCII text, or one that begins with limit
// ASCII bytes, is measured without decoding.
inline std::size_t DisplayColumns(const char* begin, const char* end, std::size_t limit) {
    const auto measured = std::min(static_cast<std::size_t>(end - begin), limit);
    if (IsAscii(begin, begin + measured)) return measured;
    return CountColumns(begin, end, limit);
}

// The longest beginning of a text that holds at most a given number of characters, made of
// whole grapheme clusters (UAX #29, by utf8proc): a character is never parted from the marks
// and joiners that follow it. A byte that begins no sequence is a character and a cluster of
// its own.
struct Clusters {
    std::size_t bytes;       // the length of that beginning
    std::size_t characters;  // the characters in it
    bool whole;              // it is the whole text
};
Clusters ClustersWithin(std::string_view text, std::size_t limit);

// Whether a character can stand alone as the replacement of others: not a control, a format
// character, a private-use or unassigned code point, a line or paragraph separator, nor a mark,
// which would sit on the character before it.
bool StandsAlone(char32_t code);

// Where a character that the end of [begin, end) may have cut short begins: the start of a
// sequence begun in the last bytes whose length reaches past end, or end when there is none.
// A piece of text cut there, with the cut-off bytes put in front of the next piece, is read as
// the same characters as the whole.
const char* CutCharacter(const char* begin, const char* end);

}  // namespace plaitrex
