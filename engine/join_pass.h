// The join pass proper, for a text that is in memory whole or arrives in pieces: a segmenter
// that cuts the text, and the rows it feeds.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/field_writer.h"
#include "engine/held_text.h"
#include "engine/join.h"
#include "engine/join_options.h"
#include "engine/join_plan.h"
#include "engine/line_rows.h"
#include "engine/output_file.h"
#include "engine/record_pattern.h"
#include "engine/record_rows.h"
#include "engine/segmenter.h"

namespace plaitrex {

// What the pass may do with the pieces it is handed.
enum class Pieces {
    kPassing,     // gone once taken: a segment held is copied
    kStable,      // one after another in a text that stays in memory until the pass ends
    kRewritable,  // the caller's own until the next piece: rows may be made over them
};

// Merges the segments into lines as the plan says (every linesMerged segments, or records),
// written to out as it goes. The text may be handed over in pieces: Take writes every segment
// of a piece and the beginning of one that runs on into the next, and returns where the bytes
// it must see again begin (no more than a last CR, whose meaning depends on what follows, or
// the bytes of a character the piece's end cut short); they begin the next piece. Finish takes
// the rest as the last segment and completes the last line with empty segments (an empty text
// still gives one line). The caller checks that linesMerged is 1 or more. With RecordRule::Blank
// or Start, a line holds a record of as many segments as it has, and the last is not
// completed; an empty text gives nothing. A pattern that cannot be matched on a segment fails
// the pass (PatternFailure naming the segment's number); cancel is looked at while a pattern is
// matched on a long segment.
//
// Memory: a segment is held only as far as its rule must see it whole (a line a pattern is
// matched on, a field until its quoting is decided, the blank beginning of a line), at most
// holdBound bytes (RunFailure past it). Pieces that are stable hold a segment where it lies;
// rows that fit where their text was are made over pieces that are rewritable (InPlaceRows).
class JoinPass {
public:
    using LineReady = std::function<void(const JoinCounters&)>;

    // With quoteFields, a segment is written as a CSV field against every separator in use;
    // with nothing between the segments, there are no fields to quote.
    JoinPass(const JoinPlan& plan, OutputFile& out, LineReady lineReady = {},
             CancelFlag cancel = nullptr, Pieces pieces = Pieces::kPassing,
             std::size_t holdBound = HoldBound());
    JoinPass(const JoinPass&) = delete;  // its rows point into its own separators
    JoinPass& operator=(const JoinPass&) = delete;

    // Sets the rule of line ends anew, for a caller that learns it from the text's first line
    // end: before it hands that line end over. The bytes before it come out the same under
    // either rule.
    void FollowLineEnds(LineEnds lineEnds);

    // For a pass whose first piece begins the text: a byte-order mark that begins it is the
    // output's, never part of a segment or a field. It is written first (the output's encoding
    // turns it into its own mark), or left out with drop (the output appends to a text).
    void TakeMark(bool drop) { mark_ = drop ? Mark::Drop : Mark::Write; }

    // last: no piece follows, so a CR at the very end of this one ends its segment.
    const char* Take(const char* begin, const char* end, bool last);
    JoinCounters Finish(const char* rest, const char* end);

private:
    // From rows made over the pieces to rows made in the output's buffer, going on where they
    // are.
    void MakeRowsInTheBuffer();
    // Where a mark that begins the first piece is taken off it; false: wait for the next piece.
    bool TakeMarkOff(const char*& begin, const char* end, bool last);

    enum class Mark { None, Write, Drop };
    Mark mark_ = Mark::None;  // what to do with a mark that begins the next piece
    OutputFile& out_;
    LineReady lineReady_;
    std::vector<std::string> separatorTexts_;  // each separator of a line, once
    LineRows::Shape lineShape_;
    std::vector<std::string> quoteAgainst_;  // the separators chosen, however many a line uses
    std::optional<RecordPattern> recordStart_;
    FieldWriter fields_;
    Segmenter segmenter_;
    LineEnds lineEnds_;
    std::variant<LineRows, RecordRows, InPlaceRows> rows_;
    const bool inPlace_;  // rows fit where their text was, in pieces that are rewritable
};

// What a CSV field is quoted against: every separator chosen, also one that a line of a single
// segment never writes. Nothing when nothing is chosen: then there are no fields.
std::vector<std::string> QuoteAgainst(const JoinPlan& plan);

}  // namespace plaitrex
