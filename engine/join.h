// Cutting the input text into segments and merging every N of them into one output line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/join_options.h"
#include "engine/join_plan.h"
#include "engine/line_ends.h"
#include "engine/run_control.h"
#include "engine/text_encoding.h"

namespace plaitrex {

// A segment runs from a position up to the next CR (an LF right after that CR is skipped too),
// or to the end of the text when no CR follows; a lone LF ends nothing. With LF line ends it
// runs up to the next LF instead, and a CR right before that LF is dropped.
struct Segment {
    std::string_view Text;
    std::int64_t Next;  // 1-based position after the segment and its line end
    bool Ended;         // false for the rest of a text without a further line end
};

// The segment at the 1-based position in the first inputLength characters of the text.
// A position beyond the end gives an empty segment and the position inputLength + 1. map, when
// given, is the map of those characters, and spares reading the blocks without a line end.
Segment NextSegment(std::string_view inputText, std::int64_t inputLength, std::int64_t position,
                    LineEnds lineEnds = LineEnds::CR, const LineEndMap* map = nullptr);

struct JoinCounters {
    std::int64_t LinesIn = 0;   // segments taken, the empty ones that complete the last line too
    std::int64_t LinesOut = 0;  // merged lines, the one about to be written included
};

// What a join tells its caller while it runs, and how it hears that it is to stop. Each may be
// left empty, and then costs nothing.
struct JoinProgress {
    // Once, after the output file was opened anew and the total set to 0; never when appending.
    std::function<void()> TotalReset;
    // For every merged line, before it is written, with the line already counted.
    std::function<void(const JoinCounters&)> LineReady;
    // After each piece of the text (a few megabytes, or less), with the bytes taken so far.
    std::function<void(std::int64_t taken)> TextTaken;
    // While a text in memory is translated before the join: each hundredth position.
    std::function<void(std::int64_t position)> TextTranslated;
    // Once, when the encoding of an input read as it comes is decided, before the output opens.
    std::function<void(const EncodingRead&)> EncodingDecided;
    // Looked at between pieces (a long line is cut into pieces too) and while a write waits for
    // a FIFO's or a terminal's reader. Set, a FIFO output that no one reads fails at once.
    CancelFlag Cancel = nullptr;
};

// The window's options in the join's own terms: SpacePad's Separator as the one separator, Tran
// to as the fill character; the file saved as an editor saves a document, flushed to the disk
// before it takes the name.
JoinPlan PlanOf(const JoinOptions& options);

// Merges every MultiLines segments of the text into one line ended by CR LF (by LF, with
// segments cut at LF, when UnixLF is set), or each record under the other rules, and writes them
// all to OutputFileName, anew or appended. Short segments are padded with spaces to MinWidth
// when MinWidthOn is set, SpacePad puts the Separator between the segments of a line, and
// QuoteFields writes each as a CSV field. Under the N-lines rule the last line is completed with
// empty segments, so LinesIn is always MultiLines x LinesOut, and an empty text still gives one
// line; records of any length give none for an empty text.
// totalLinesOut is set to 0 when the file is written anew and grows by the run's LinesOut once the
// file is closed. A file written anew is flushed to the disk before it takes its name. Throws
// std::invalid_argument for a MultiLines below 1, before anything is opened, std::system_error
// (what() naming the path) when the file cannot be opened, OutputFailure when it cannot be
// written, LineFailure when a line cannot be matched or held (the pattern needs too much work on
// it, it is longer than the join may hold), NotEnoughMemory when memory runs out, and
// RunCancelled when cancelled (also inside a long match): then the file is left as it was
// before, as OutputFile::Undo says.
// The text is UTF-8, read as encoding says: it is written back in that encoding, with its
// byte-order mark (but in the middle of a file appended to). Before the output is opened, a
// separator or a fill character the encoding cannot hold is refused with Unencodable, and
// appending to a file in another encoding (by its byte-order mark) with std::runtime_error.
// With TranTo, the text is translated first, into translated when given, as JoinText says.
JoinCounters RunJoin(const std::string& inputText, std::int64_t inputLength,
                     const JoinOptions& options, std::int64_t& totalLinesOut,
                     const JoinProgress& progress = {}, const EncodingRead& encoding = {},
                     std::string* translated = nullptr);

}  // namespace plaitrex
