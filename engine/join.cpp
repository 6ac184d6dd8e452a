/*
 * Turns the window's options into a join plan, cuts single segments out of the loaded text, and
 * runs a whole join over it. RunJoin hands the plan and the text to JoinText and keeps the
 * caller's running total in step; NextSegment works apart from it, each returned Next serving as
 * the position of the following call.
 */
#include "engine/join.h"

#include <stdexcept>
#include <string>

#include "engine/input_text.h"
#include "engine/join_stream.h"
#include "engine/translate.h"

namespace plaitrex {
JoinPlan PlanOf(const JoinOptions& options) {
    JoinPlan plan;
    plan.records = options.Records;
    plan.linesMerged = options.MultiLines;
    plan.recordStart = options.RecordStart;
    // With SpacePad off the list stays empty, and the segments of a line then follow each other
    // with nothing between.
    if (options.SpacePad) plan.separators = {options.Separator};
    plan.quoteFields = options.QuoteFields;
    plan.width = Width(options);
    if (options.TranTo) plan.fillChar = FillChar(options);
    plan.lineEnds = LineEndsOf(options);
    plan.output = plan.outputName = options.OutputFileName;
    plan.append = options.AppendFile;
    plan.flush = true;
    return plan;
}

Segment NextSegment(std::string_view inputText, std::int64_t inputLength, std::int64_t position,
                    LineEnds lineEnds, const LineEndMap* map) {
    const std::string_view text = LoadedText(inputText, inputLength);
    const auto length = static_cast<std::int64_t>(text.size());
    if (position < 1) position = 1;
    // Returning here keeps start within the text, since substr throws for a start beyond its end.
    if (position > length) return {{}, length + 1, false};
    const auto start = static_cast<std::size_t>(position - 1);
    const char lineEnd = LineEndByte(lineEnds);
    const std::size_t found = map ? map->Find(text, lineEnd, start) : text.find(lineEnd, start);
    if (found == std::string_view::npos) return {text.substr(start), length + 1, false};
    const char* const at = text.data() + found;
    // For "ab\r\ncd" from position 1, both rules give "ab" and Next 5: CR skips the LF after it,
    // LF drops the CR before it.
    const char* const end = SegmentEnd(lineEnds, text.data() + start, at);
    const char* const next = AfterLineEnd(lineEnds, at, text.data() + text.size());
    return {text.substr(start, static_cast<std::size_t>(end - text.data()) - start),
            next - text.data() + 1, true};
}

JoinCounters RunJoin(const std::string& inputText, std::int64_t inputLength,
                     const JoinOptions& options, std::int64_t& totalLinesOut,
                     const JoinProgress& progress, const EncodingRead& encoding,
                     std::string* translated) {
    if (options.MultiLines < 1) {
        throw std::invalid_argument("the number of lines to merge must be 1 or more");
    }
    JoinProgress joined = progress;
    // Zeroes the total before the caller's own hook runs, so that hook already sees 0.
    joined.TotalReset = [&] {
        totalLinesOut = 0;
        if (progress.TotalReset) progress.TotalReset();
    };
    const JoinCounters counters =
        JoinText(PlanOf(options), LoadedText(inputText, inputLength), encoding, joined, translated);
    // Adding serves both cases: with 10 before and 5 lines out, a new file gives 5, an appended
    // one 15. A throw from JoinText skips this.
    totalLinesOut += counters.LinesOut;
    return counters;
}

}  // namespace plaitrex
