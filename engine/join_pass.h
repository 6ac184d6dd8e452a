// The join pass proper, for a text that is in memory whole or arrives in pieces.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/join.h"
#include "engine/join_options.h"
#include "engine/output_file.h"

namespace plaitrex {

// Merges every MultiLines segments into one line, written to out as it goes; UnixLF chooses the
// line ends. The text may be handed over in pieces: Take writes every segment of a piece and the
// beginning of one that runs on into the next, and returns where the bytes it must see again
// begin (no more than a last CR, whose meaning depends on what follows); they begin the next
// piece. Finish takes the rest as the last segment and completes the last line with empty
// segments (an empty text still gives one line). The caller checks that MultiLines is 1 or more.
class JoinPass {
public:
    using LineReady = std::function<void(const JoinCounters&)>;

    JoinPass(const JoinOptions& options, OutputFile& out, LineReady lineReady = {});

    // last: no piece follows, so a CR at the very end of this one ends its segment.
    const char* Take(const char* begin, const char* end, bool last);
    JoinCounters Finish(const char* rest, const char* end);

    // What shapes every line, and where the line being built stands.
    struct Shape {
        std::int64_t count;
        std::size_t width;
        bool spacePad;
    };
    struct Progress {
        std::int64_t taken = 0;   // segments of the current line so far
        std::size_t written = 0;  // bytes of the current segment written by an earlier piece
        JoinCounters counters;
    };

private:
    template <LineEnds kEnds>
    const char* Scan(const char* begin, const char* end, bool last);

    OutputFile& out_;
    LineReady lineReady_;
    const Shape shape_;
    const LineEnds lineEnds_;
    Progress progress_;
};

}  // namespace plaitrex
