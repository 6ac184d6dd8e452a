// What a character of the text is: a well-formed UTF-8 sequence, or else a single byte. Text
// without bytes above 127 is one character a byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// How many well-formed multi-byte UTF-8 characters, and bytes above 127 that begin none,
// [begin, end) holds.
struct Utf8Evidence {
    std::size_t valid = 0, invalid = 0;
};
Utf8Evidence WeighUtf8(const char* begin, const char* end);

// Counts the display columns of a text a stretch at a time, cluster by cluster (the extended
// grapheme clusters of UAX #29, by utf8proc): a cluster counts the sum of its characters' own
// columns, whatever their break class (a spacing mark, Thai SARA AM, a halfwidth voiced mark
// each add theirs; combining marks, joiners and variation selectors none), but an emoji
// sequence (emoji presentation, keycap, modifier, ZWJ or flag) counts 2. The cluster that a
// stretch's end leaves open is measured whole with the stretches that follow.
class ColumnCounter {
public:
    // Counts on through [begin, end), which follows what was taken before and begins with a
    // whole character; stops once the clusters ended reach limit columns.
    void Take(const char* begin, const char* end, std::size_t limit);
    // The columns of what was taken, the open cluster counted as it stands.
    std::size_t Columns() const { return closed_ + open_.Columns(); }

private:
    struct Open {
        std::size_t sum = 0;      // the columns of its characters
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

// The columns of each character of the Basic Multilingual Plane as a sequence counts them,
// with kJoinsEmoji set for those that may join the character before them into an emoji
// sequence, where a cluster's columns are not the sum of its characters'.
constexpr std::uint8_t kJoinsEmoji = 0x80;
const std::uint8_t* PlaneColumns();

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

// Why a character cannot stand alone as the replacement of others ("a tab is not printable"),
// or nothing when it can: not a control, a format character, a private-use or unassigned code
// point, a line or paragraph separator, nor a mark, which would sit on the character before it.
std::string_view WhyNotAlone(char32_t code);

// Where a character that the end of [begin, end) may have cut short begins: the start of a
// sequence begun in the last bytes whose length reaches past end, or end when there is none.
// A piece of text cut there, with the cut-off bytes put in front of the next piece, is read as
// the same characters as the whole.
const char* CutCharacter(const char* begin, const char* end);

}  // namespace plaitrex
