// What a join with the current options makes of the beginning of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/join.h"
#include "engine/join_options.h"
#include "engine/join_plan.h"
#include "engine/run_control.h"

namespace plaitrex {

// The number of merged lines a preview builds at most.
constexpr int PreviewLimit = 20;
// The characters a row shows at most; a longer row is cut there, at a grapheme cluster's
// boundary, and ends in "…".
constexpr std::size_t PreviewRowLimit = 1000;

struct PreviewLines {
    std::vector<std::string> InputLines;   // every segment read, padded as the join pads it
    std::vector<std::string> OutputLines;  // every merged line completed, as the join writes it
    // Why the rows stop before the usual end, as the join would fail there ("the pattern
    // needs too much work on line 3"); empty when they do not.
    std::string Stopped;
};

// Where the segments of a text begin and end, kept as they are found: a preview rebuilt with
// other options reads no line of the text again (a first line of a gigabyte takes a scan of
// tens of milliseconds to find its end). It follows one text and one rule of line ends, and
// forgets what it found when either changes; Reset makes it forget, for a text changed in place.
// Given the map of the text's line ends, noted as the text was read, it finds even the first
// segments without reading them; the map goes with the text.
class SegmentIndex {
public:
    void Reset() {
        found_.clear();
        map_.reset();
    }
    // Forgets what was found, and follows text, whose line ends map has noted.
    void Reset(std::string_view text, LineEndMap map);
    // NextSegment's answer, from what was found before where it can be.
    Segment Next(std::string_view text, std::int64_t position, LineEnds lineEnds);
    // The map of the text followed, if any.
    const LineEndMap* Map() const { return map_ ? &*map_ : nullptr; }

private:
    struct Found {
        std::int64_t start, end, next;  // 1-based: the segment is [start, end), then next
        bool ended;
    };
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    LineEnds lineEnds_ = LineEnds::CR;
    // The first segments of the text, in order; no more than kRemembered, so that the
    // segments of a preview at a large count are found again (each a look for its line end)
    // rather than kept in tens of megabytes.
    static constexpr std::size_t kRemembered = std::size_t{1} << 16;
    std::vector<Found> found_;
    std::size_t next_ = 0;  // the one after the segment last asked for
    std::optional<LineEndMap> map_;
};

// The preview of a text as rows made when they are asked for, each by the join itself (its
// pass, translated first with Tran to) into a sink that keeps the row's first PreviewRowLimit
// characters: every rule exists once. Building it finds where the segments of the rows begin,
// by line ends alone (up to PreviewLimit x MultiLines of them); a row reads only the segments it
// shows, and stops reading them once it is full (but for a field read whole to be quoted). So a
// build at any count costs about the same, and a list can show a row only when it is drawn. It
// reads the text it was built on, which must outlive it, and asks the index it was given (when
// given), which it keeps: its rows are made on the thread the index is used on. Records of any
// length (RecordRule::Blank or Start) are built at once, from their PreviewLimit segments: a
// pattern's line, a quoted field and a translated line are read whole, and any other line no
// further than its rows show and its last piece.
class PreviewRows {
public:
    // A count below 1 is taken as 1. cancel is looked at between the segments of records of
    // any length, and while a pattern is matched on one (RunCancelled).
    PreviewRows(std::string_view text, const JoinOptions& options,
                std::shared_ptr<SegmentIndex> index = nullptr, CancelFlag cancel = nullptr);

    std::size_t InputCount() const;
    std::size_t OutputCount() const;
    // Row i of the input list (a segment, padded) and of the output list (a merged line).
    std::string InputRow(std::size_t i) const;
    std::string OutputRow(std::size_t i) const;
    // Why the rows stop before their usual end, as PreviewLines::Stopped.
    const std::string& Stopped() const { return made_.Stopped; }

private:
    // Every N lines: where segment i begins, walked to from the checkpoint before it.
    std::int64_t SegmentStart(std::size_t i) const;
    void CountLineEnds(std::int64_t position, std::size_t wanted);
    Segment SegmentAt(std::int64_t position) const;

    static constexpr std::size_t kCheckpointEvery = 64;
    static constexpr std::size_t kWalked = std::size_t{1} << 12;  // segments found at the build
    std::string_view text_;
    JoinPlan plan_, segmentPlan_;  // the join of the output list's rows, and of the input list's
    std::shared_ptr<SegmentIndex> index_;
    // The start of every kCheckpointEvery-th segment of the rows, found at the build.
    std::vector<std::int64_t> checkpoints_;
    std::size_t inputCount_ = 0, outputCount_ = 0;
    PreviewLines made_;  // records of any length: the rows, made whole
};

// Builds up to PreviewLimit merged lines from the start of the text, by the join's own rules
// (MultiLines, MinWidthOn, MinWidth, SpacePad, Separator, QuoteFields and UnixLF of the
// options; the count and the width at least 1) for segments that end in a line end. It stops at the
// first segment without one: the text after the last line end is not shown, nor a merged line left
// incomplete (its segments already read stay in InputLines). Its cost follows the segments it
// shows, not the size of the text, as PreviewRows says.
// With records of any length (RecordRule::Blank or Start), it shows the first PreviewLimit
// segments and the records they give, the last as far as they go; the rows stop before a
// segment the pattern cannot be matched on, and Stopped says why.
// index, when given, keeps the segments found for the next build.
PreviewLines BuildPreview(std::string_view text, const JoinOptions& options,
                          SegmentIndex* index = nullptr);

}  // namespace plaitrex
