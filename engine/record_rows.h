// Rows of records of any length, as the segmenter hands the segments over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_writer.h"
#include "engine/held_text.h"
#include "engine/join.h"
#include "engine/join_options.h"
#include "engine/output_file.h"
#include "engine/record_pattern.h"

namespace plaitrex {

// A record pattern that could not be matched on a line of the text: its what() says why and
// names the line ("the pattern needs too much work on line 7").
class PatternFailure : public LineFailure {
public:
    using LineFailure::LineFailure;
};

// Whether the segment, the number-th of the text, begins a new record by the pattern; a pattern
// that cannot be matched on it throws PatternFailure naming the segment's number. cancel is
// looked at during a long match (RunCancelled).
// ascii: as RecordPattern::Matches takes it.
bool StartsRecord(const RecordPattern& pattern, std::string_view segment, std::int64_t number,
                  CancelFlag cancel, bool ascii = false);
// The same for the beginning of a segment, where the pattern can tell by it; nothing otherwise.
std::optional<bool> DecidesRecord(const RecordPattern& pattern, std::string_view beginning,
                                  std::int64_t number, CancelFlag cancel, bool ascii);

// Whether a segment ends a record of RecordRule::Blank: empty, or spaces and tabs only (the
// first byte decides for most segments).
inline bool IsBlank(std::string_view segment) {
    for (const char c : segment) {
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

// Owns the record being made: how many of its segments are written, the counts, and the
// segment that must be seen before it is written. A blank segment (RecordRule::Blank) ends the
// record and is not written: a segment is blank or not by its first bytes that are not spaces
// or tabs, so only a blank beginning is held, and the rest goes straight to the field writer.
// A segment the pattern matches (RecordRule::Start) begins a new record: it is held whole, as
// the pattern must see it, but for the first of a record and where an anchored pattern can
// tell by its beginning. Each segment written goes with what goes between segments, in turn
// from the first in each record, padded and quoted by the field writer; the last record is not
// completed, and an empty text gives nothing.
class RecordRows {
public:
    static constexpr bool kCopied = false;  // see Segmenter
    static constexpr bool kBlocks = false;
    using LineReady = std::function<void(const JoinCounters&)>;

    // pattern: set with RecordRule::Start. held: for a segment to see whole, or blank so far.
    RecordRows(RecordRule rule, const RecordPattern* pattern, std::vector<std::string> between,
               OutputFile& out, const LineReady* lineReady, FieldWriter& fields, HeldText held,
               CancelFlag cancel);

    template <LineEnds kEnds>
    void Whole(const char* begin, const char* end, const char* textEnd, std::size_t columns) {
        ++counters_.LinesIn;
        Take({begin, static_cast<std::size_t>(end - begin)}, LineEnd<kEnds>(), columns, false,
             static_cast<std::size_t>(textEnd - begin));
    }
    template <LineEnds kEnds>
    void Part(const char* begin, const char* end, bool first) {
        Part(begin, end, first, LineEnd<kEnds>());
    }
    template <LineEnds kEnds>
    void Rest(const char* begin, const char* end, std::size_t columns) {
        Part(begin, end, false, LineEnd<kEnds>());
        End(LineEnd<kEnds>(), columns);
    }
    // Ends the last record.
    template <LineEnds kEnds>
    JoinCounters Finish() {
        if (taken_ > 0) EndRecord(LineEnd<kEnds>());
        return counters_;
    }

private:
    template <LineEnds kEnds>
    static constexpr std::string_view LineEnd() {
        return kEnds == LineEnds::CR ? "\r\n" : "\n";
    }
    // A whole segment: a blank one ends the record, one the pattern matches begins a new one,
    // and any other is written.
    // ascii: the segment is known to hold no byte above 127; readable: the bytes that may be
    // read from its beginning.
    void Take(std::string_view segment, std::string_view lineEnd, std::size_t columns, bool ascii,
              std::size_t readable);
    void Part(const char* begin, const char* end, bool first, std::string_view lineEnd);
    // The segment held is known to be written (and to begin a record or not, as starts says):
    // what is held goes out, and the rest of it will follow straight.
    void Release(bool starts, std::string_view lineEnd);
    // The end of a segment handed over in parts.
    void End(std::string_view lineEnd, std::size_t columns);
    // Counts a new field (a new record with its first); what goes before it.
    std::string_view BeginField();
    void EndField(std::size_t columns);
    void EndRecord(std::string_view lineEnd);

    RecordRule rule_;
    const RecordPattern* pattern_;
    std::vector<std::string> between_;
    OutputFile& out_;
    const LineReady* lineReady_;
    FieldWriter& fields_;
    HeldText held_;
    CancelFlag cancel_;
    bool holding_ = false;     // the segment is held, not yet handed to the field writer
    std::size_t nextAsk_ = 0;  // the held size at which an anchored pattern is asked again
    std::int64_t taken_ = 0;   // segments of the record open
    bool emptyFirst_ = false;  // its first field was written as nothing
    JoinCounters counters_;
};

}  // namespace plaitrex
