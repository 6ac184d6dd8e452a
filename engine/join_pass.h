// The join pass proper, for a text that is in memory whole or arrives in pieces.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/characters.h"
#include "engine/column_tally.h"
#include "engine/join.h"
#include "engine/join_options.h"
#include "engine/output_file.h"
#include "engine/record_pattern.h"

namespace plaitrex {

// Merges every MultiLines segments into one line, written to out as it goes; UnixLF chooses the
// line ends. The text may be handed over in pieces: Take writes every segment of a piece and the
// beginning of one that runs on into the next, and returns where the bytes it must see again
// begin (no more than a last CR, whose meaning depends on what follows, or the bytes of a
// character the piece's end cut short); they begin the next piece. Finish takes the rest as the
// last segment and completes the last line with empty segments (an empty text still gives one
// line). The caller checks that MultiLines is 1 or more. With RecordRule::Blank or Start, a
// line holds a record of as many segments as it has, each segment taken whole, and the last is
// not completed; an empty text gives nothing. A pattern that cannot be matched on a segment
// fails the pass (PatternFailure naming the segment's number); cancel is looked at while a
// pattern is matched on a long segment.
class JoinPass {
public:
    using LineReady = std::function<void(const JoinCounters&)>;
    // What goes between two segments of a line: the bytes of one character, or nothing at all.
    using Delimiter = std::string;

    // delimiters, when given, go between the segments of every line in turn, from the first
    // again for each line (paste's -d); otherwise SpacePad decides: the Separator, or nothing.
    // With QuoteFields, a segment is written as a CSV field against every separator in use;
    // with nothing between the segments, there are no fields to quote.
    JoinPass(const JoinOptions& options, OutputFile& out, LineReady lineReady = {},
             const std::vector<Delimiter>& delimiters = {}, CancelFlag cancel = nullptr);
    JoinPass(const JoinPass&) = delete;  // its shape points into its own separators
    JoinPass& operator=(const JoinPass&) = delete;

    // Sets the rule of line ends anew, for a caller that learns it from the text's first line
    // end: before it hands that line end over. The bytes before it come out the same under
    // either rule.
    void FollowLineEnds(LineEnds lineEnds) { lineEnds_ = lineEnds; }

    // last: no piece follows, so a CR at the very end of this one ends its segment.
    const char* Take(const char* begin, const char* end, bool last);
    JoinCounters Finish(const char* rest, const char* end);

    // A CSV field is written whole once it ends: its beginning from earlier pieces, and the
    // bytes it is written as, kept from one field to the next.
    struct FieldBuffers {
        std::string pending;
        std::string written;
    };
    // What shapes every line, and where the line being built stands.
    struct Separator {
        static constexpr std::size_t kShort = 8;
        char start[kShort];  // its first bytes, zero after its end: one move writes a short one
        std::size_t size;    // 0: nothing at all
        const char* text;    // all its bytes
    };
    struct Shape {
        std::int64_t count;
        std::size_t width;
        const Separator* before;  // before[i]: what goes before segment i of a line
        std::size_t room;         // the most bytes a separator takes in the buffer
        const std::vector<std::string>* quoteAgainst;  // set: segments are CSV fields
        FieldBuffers* fields;  // used with quoteAgainst, and for records of any length
        RecordRule records;
        const RecordPattern* recordStart;  // set with RecordRule::Start
        // What goes between the segments of a record of any length, in turn.
        const std::vector<std::string>* recordSeparators;
        CancelFlag cancel;  // looked at while a pattern is matched
        // Padded segments are measured by a ColumnTally, where the processor allows.
        bool tallied =
            width > 0 && !quoteAgainst && records == RecordRule::Lines && ColumnTally::Available();
    };
    struct Progress {
        std::int64_t taken = 0;   // segments of the current line (or record) so far
        std::size_t written = 0;  // bytes of the current segment written by an earlier piece
        ColumnCounter columns;    // their display columns, counted up to the width
        // Where the ASCII text found ahead of the segment ends, within the piece being taken.
        const char* asciiEnd = nullptr;
        JoinCounters counters;
        bool emptyFirst = false;  // the record's first field was an empty one, written as nothing
    };

private:
    OutputFile& out_;
    LineReady lineReady_;
    std::vector<std::string> separatorTexts_;  // each separator of a line, once
    std::vector<Separator> separators_;
    std::vector<std::string> quoteAgainst_;  // the separators chosen, however many a line uses
    std::vector<std::string> recordSeparators_;
    std::optional<RecordPattern> recordStart_;
    FieldBuffers fields_;
    const Shape shape_;
    LineEnds lineEnds_;
    Progress progress_;
};

// A record pattern that could not be matched on a line of the text: its what() says why and
// names the line ("the pattern needs too much work on line 7").
class PatternFailure : public RunFailure {
public:
    using RunFailure::RunFailure;
};

// Whether the segment, the number-th of the text, begins a new record by the pattern; a pattern
// that cannot be matched on it throws PatternFailure naming the segment's number. cancel is
// looked at during a long match (RunCancelled).
bool StartsRecord(const RecordPattern& pattern, std::string_view segment, std::int64_t number,
                  CancelFlag cancel);

// Whether a segment ends a record of RecordRule::Blank: empty, or spaces and tabs only (the
// first byte decides for most segments).
inline bool IsBlank(std::string_view segment) {
    for (const char c : segment) {
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

// What a CSV field is quoted against: every separator chosen (the Separator with SpacePad, or
// each delimiter), also one that a line of a single segment never writes. Nothing when nothing
// is chosen: then there are no fields.
std::vector<std::string> QuoteAgainst(const JoinOptions& options,
                                      const std::vector<JoinPass::Delimiter>& delimiters = {});

}  // namespace plaitrex
