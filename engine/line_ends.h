// Where the line ends of a text lie, and which kinds it is written with.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/join_options.h"

namespace plaitrex {

// What ends a segment, in one place for every reader of a text: under the CR rule a CR (and an
// LF right after it goes with it), under the LF rule an LF (and a CR right before it is dropped).
constexpr char LineEndByte(LineEnds lineEnds) { return lineEnds == LineEnds::LF ? '\n' : '\r'; }

// Where the segment from start, ended by the line end at at, stops.
constexpr const char* SegmentEnd(LineEnds lineEnds, const char* start, const char* at) {
    return lineEnds == LineEnds::LF && at > start && at[-1] == '\r' ? at - 1 : at;
}

// Where the segment after the line end at at begins; end: where the bytes known end.
constexpr const char* AfterLineEnd(LineEnds lineEnds, const char* at, const char* end) {
    return lineEnds == LineEnds::CR && at + 1 < end && at[1] == '\n' ? at + 2 : at + 1;
}

// For each block of a text, whether it holds a CR and whether it holds an LF. Noted a piece at
// a time while the text is read, when each piece is still in the cache, it spares the window a
// second reading of a large text: the kinds of line ends are known at once, and a look for the
// next line end skips the blocks without one (the end of a first line of a gigabyte is found
// without reading the line again).
class LineEndMap {
public:
    // Notes the text's next bytes: the pieces come in order, from the text's first byte.
    void Take(std::string_view piece);
    std::size_t Size() const { return size_; }  // the bytes taken
    // The line ends the text taken is written with: LF when it holds an LF and no CR; CR when
    // it holds a CR and no LF but those right after a CR (Windows or old Mac text); nothing
    // when it holds both kinds or no line end at all.
    std::optional<LineEnds> Kinds() const;
    // The offset of the first lineEnd ('\r' or '\n') at or after from in text, which is the
    // text taken; npos when there is none.
    std::size_t Find(std::string_view text, char lineEnd, std::size_t from) const;

private:
    std::vector<bool> hasCr_, hasLf_;  // a flag for each block
    std::size_t size_ = 0;
    bool anyCr_ = false, anyLf_ = false;
    bool loneLf_ = false;    // an LF that no CR stands right before
    bool lastIsCr_ = false;  // the last byte taken
};

}  // namespace plaitrex
