// The options of a join and how the window's text fields are read as numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plaitrex {

// How the segments are gathered into records, each written as one line.
enum class RecordRule {
    Lines,  // every MultiLines segments
    Blank,  // up to a blank segment (empty, or spaces and tabs only), which is not written
    Start,  // from each segment that RecordStart matches, anywhere in it, to the next
};

// The counts of lines merged that every road takes, and the options a join starts with: each
// default is written here alone.
constexpr int kFewestLinesMerged = 1;
constexpr int kMostLinesMerged = 32767;
constexpr int kDefaultLinesMerged = 2;
constexpr int kDefaultMinWidth = 128;
constexpr const char* kDefaultFillChar = "#";
constexpr const char* kDefaultSeparator = " ";

// The user's options as they stand when a join starts, read from the window's controls.
struct JoinOptions {
    std::int16_t MultiLines = kDefaultLinesMerged;  // segments merged into one output line
    bool SpacePad = true;     // Separator between the segments of a merged line
    bool MinWidthOn = false;  // pad segments shorter than MinWidth
    std::int16_t MinWidth = 0;
    bool AppendFile = false;  // append to the output file instead of writing it anew
    bool TranTo = false;      // translate non-printing characters before the join
    bool TranSpace = false;   // translate them to spaces, not to TranChar
    std::string TranChar;     // at most one character
    bool UnixLF = false;      // lines end at LF, not at CR
    std::string OutputFileName;
    std::string Separator = kDefaultSeparator;  // what SpacePad puts between segments, in UTF-8
    bool QuoteFields = false;  // write each segment as a CSV field, against the separator
    RecordRule Records = RecordRule::Lines;
    std::string RecordStart;  // the pattern of RecordRule::Start
};

// Where segments end and what ends a merged line.
enum class LineEnds {
    CR,  // a CR, and an LF right after it, end a segment; lines end with CR LF
    LF,  // an LF, and a CR right before it, end a segment; lines end with LF
};

inline LineEnds LineEndsOf(const JoinOptions& options) {
    return options.UnixLF ? LineEnds::LF : LineEnds::CR;
}

// The width segments are padded to: MinWidth with MinWidthOn, or 0 for none.
inline std::size_t Width(const JoinOptions& options) {
    return options.MinWidthOn && options.MinWidth > 0 ? static_cast<std::size_t>(options.MinWidth)
                                                      : 0;
}

// The number a text begins with, as the window reads its fields: blanks, tabs and line feeds
// are ignored anywhere, "&H" and "&O" start hexadecimal and octal integers, otherwise a sign,
// digits with one period and an exponent with E or D. No digit at all reads as 0.
double LeadingNumber(std::string_view text);

// LeadingNumber rounded half to even. Throws std::overflow_error when the result does not fit
// in -32768 to 32767.
std::int16_t FieldInteger(std::string_view text);

// The proposed output path: "Merge" and the count (rounded half away from zero) inserted before
// the last "." of the input's file name (after its last "/"), or put at the end of a name that
// has no "." but a leading one. Throws std::overflow_error, as FieldInteger does, for a count
// beyond the range of a double.
std::string DeriveOutputFileName(std::string_view inputPath, std::string_view countText);
// The input's path with insertion put where DeriveOutputFileName puts "Merge" and the count:
// "Merged" names the output of records of any length (list.txt -> listMerged.txt).
std::string OutputFileNameWith(std::string_view inputPath, std::string_view insertion);

}  // namespace plaitrex
