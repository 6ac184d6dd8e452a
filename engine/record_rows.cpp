#include "engine/record_rows.h"

#include <utility>

namespace plaitrex {

bool StartsRecord(const RecordPattern& pattern, std::string_view segment, std::int64_t number,
                  CancelFlag cancel, bool ascii) {
    try {
        return pattern.Matches(segment, cancel, ascii);
    } catch (const PatternTooCostly& failure) {
        throw PatternFailure(failure.what() + std::string(" on line ") + std::to_string(number));
    } catch (const std::runtime_error& failure) {
        throw PatternFailure("line " + std::to_string(number) + ": " + failure.what());
    }
}

RecordRows::RecordRows(RecordRule rule, const RecordPattern* pattern,
                       std::vector<std::string> between, OutputFile& out,
                       const LineReady* lineReady, FieldWriter& fields, HeldText held,
                       CancelFlag cancel)
    : rule_(rule),
      pattern_(pattern),
      between_(std::move(between)),
      out_(out),
      lineReady_(lineReady),
      fields_(fields),
      held_(std::move(held)),
      cancel_(cancel) {}

void RecordRows::Take(std::string_view segment, std::string_view lineEnd, std::size_t columns,
                      bool ascii, std::size_t readable) {
    if (rule_ == RecordRule::Blank && IsBlank(segment)) {
        if (taken_ > 0) EndRecord(lineEnd);
        return;
    }
    if (rule_ == RecordRule::Start && taken_ > 0 &&
        StartsRecord(*pattern_, segment, counters_.LinesIn, cancel_, ascii)) {
        EndRecord(lineEnd);
    }
    const std::string_view separator = BeginField();
    const bool nothing = fields_.Whole(separator, segment, columns, false, readable);
    if (taken_ == 1) emptyFirst_ = nothing;
}

// A segment handed over in parts is held until it is known to be written: whole for a pattern,
// while it is blank so far for a blank line.
void RecordRows::Part(const char* begin, const char* end, bool first) {
    if (first) {
        ++counters_.LinesIn;
        holding_ = true;
    }
    if (!holding_) return fields_.Bytes(begin, end, counters_.LinesIn);
    if (rule_ == RecordRule::Blank && !IsBlank({begin, static_cast<std::size_t>(end - begin)})) {
        holding_ = false;  // not blank: written from here on, and no record ends here
        fields_.Begin(BeginField());
        const std::string_view blank = held_.View();
        fields_.Bytes(blank.data(), blank.data() + blank.size(), counters_.LinesIn);
        held_.Clear();
        return fields_.Bytes(begin, end, counters_.LinesIn);
    }
    held_.Append(begin, end, counters_.LinesIn);
}

void RecordRows::End(std::string_view lineEnd, std::size_t columns) {
    if (!holding_) return EndField(columns);
    holding_ = false;
    Take(held_.View(), lineEnd, columns, held_.Ascii(), held_.Size());
    held_.Clear();
}

std::string_view RecordRows::BeginField() {
    std::string_view separator;
    if (taken_ == 0) {
        ++counters_.LinesOut;
        if (lineReady_) (*lineReady_)(counters_);
    } else {
        // One separator is the common case, and spares a division for every segment.
        separator = between_.size() == 1
                        ? between_.front()
                        : between_[static_cast<std::size_t>(taken_ - 1) % between_.size()];
    }
    ++taken_;
    return separator;
}

void RecordRows::EndField(std::size_t columns) {
    const bool nothing = fields_.End(columns, false);
    if (taken_ == 1) emptyFirst_ = nothing;
}

// A quoted record of one empty field is written as "": a CSV reader would take an empty line
// for a row of no fields at all.
void RecordRows::EndRecord(std::string_view lineEnd) {
    if (taken_ == 1 && emptyFirst_) out_.Put("\"\"", 2);
    out_.Put(lineEnd.data(), lineEnd.size());
    taken_ = 0;
}

}  // namespace plaitrex
