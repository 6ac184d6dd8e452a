// The join pass proper, for a text that is in memory whole or arrives in pieces.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/join.h"
#include "engine/join_options.h"
#include "engine/output_file.h"

namespace plaitrex {

// Merges every MultiLines segments into one line, written to out as it goes; UnixLF chooses the
// line ends. The text may be handed over in pieces: Take writes every segment of a piece and the
// beginning of one that runs on into the next, and returns where the bytes it must see again
// begin (no more than a last CR, whose meaning depends on what follows, or the bytes of a
// character the piece's end cut short); they begin the next piece. Finish takes the rest as the
// last segment and completes the last line with empty segments (an empty text still gives one
// line). The caller checks that MultiLines is 1 or more.
class JoinPass {
public:
    using LineReady = std::function<void(const JoinCounters&)>;
    // What goes between two segments of a line: a character, or nothing at all.
    using Delimiter = std::optional<char>;

    // delimiters, when given, go between the segments of every line in turn, from the first
    // again for each line (paste's -d); otherwise SpacePad decides: one space, or nothing.
    JoinPass(const JoinOptions& options, OutputFile& out, LineReady lineReady = {},
             const std::vector<Delimiter>& delimiters = {});
    JoinPass(const JoinPass&) = delete;  // its shape points into its own separators
    JoinPass& operator=(const JoinPass&) = delete;

    // last: no piece follows, so a CR at the very end of this one ends its segment.
    const char* Take(const char* begin, const char* end, bool last);
    JoinCounters Finish(const char* rest, const char* end);

    // What shapes every line, and where the line being built stands.
    struct Separator {
        char character;
        bool present;
    };
    struct Shape {
        std::int64_t count;
        std::size_t width;
        const Separator* before;  // before[i]: what goes before segment i of a line
        bool shortColumns;        // ShortColumns may measure short segments
    };
    struct Progress {
        std::int64_t taken = 0;   // segments of the current line so far
        std::size_t written = 0;  // bytes of the current segment written by an earlier piece
        std::size_t columns = 0;  // their display columns, counted up to the width
        // Where the ASCII text found ahead of the segment ends, within the piece being taken.
        const char* asciiEnd = nullptr;
        JoinCounters counters;
    };

private:
    template <LineEnds kEnds>
    const char* Scan(const char* begin, const char* end, bool last);

    OutputFile& out_;
    LineReady lineReady_;
    std::vector<Separator> separators_;
    const Shape shape_;
    const LineEnds lineEnds_;
    Progress progress_;
};

}  // namespace plaitrex
