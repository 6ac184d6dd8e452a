#include "engine/record_rows.h"

#include <utility>

namespace plaitrex {

namespace {

// Asks the pattern, a failure of its own said as the line's (PatternFailure, naming it).
template <class Ask>
auto OnLine(std::int64_t number, Ask ask) {
    try {
        return ask();
    } catch (const PatternTooCostly& failure) {
        throw PatternFailure(failure.what() + std::string(" on line ") + std::to_string(number));
    } catch (const std::runtime_error& failure) {
        throw PatternFailure("line " + std::to_string(number) + ": " + failure.what());
    }
}

}  // namespace

bool StartsRecord(const RecordPattern& pattern, std::string_view segment, std::int64_t number,
                  CancelFlag cancel, bool ascii) {
    return OnLine(number, [&] { return pattern.Matches(segment, cancel, ascii); });
}

std::optional<bool> DecidesRecord(const RecordPattern& pattern, std::string_view beginning,
                                  std::int64_t number, CancelFlag cancel, bool ascii) {
    return OnLine(number, [&] { return pattern.Decides(beginning, cancel, ascii); });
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

// A segment handed over in parts is held until it is known to be written: for a pattern until
// it is matched (the first segment of a record is never held), for a blank line while it is
// blank so far.
void RecordRows::Part(const char* begin, const char* end, bool first, std::string_view lineEnd) {
    constexpr std::size_t kFirstAsk = std::size_t{1} << 16;
    if (first) {
        ++counters_.LinesIn;
        holding_ = true;
        nextAsk_ = kFirstAsk;
        if (rule_ == RecordRule::Start && taken_ == 0) Release(false, lineEnd);
    }
    if (!holding_) return fields_.Bytes(begin, end, counters_.LinesIn);
    if (rule_ == RecordRule::Blank && !IsBlank({begin, static_cast<std::size_t>(end - begin)})) {
        Release(false, lineEnd);  // not blank: no record ends here
        return fields_.Bytes(begin, end, counters_.LinesIn);
    }
    held_.Append(begin, end, counters_.LinesIn);
    // An anchored pattern may tell by a long line's beginning; asked at sizes that double, so
    // that the asking costs no more than one look at the whole line.
    if (rule_ == RecordRule::Start && held_.Size() >= nextAsk_) {
        nextAsk_ = 2 * held_.Size();
        if (const std::optional<bool> starts =
                DecidesRecord(*pattern_, held_.View(), counters_.LinesIn, cancel_, held_.Ascii())) {
            Release(*starts, lineEnd);
        }
    }
}

void RecordRows::Release(bool starts, std::string_view lineEnd) {
    holding_ = false;
    if (starts && taken_ > 0) EndRecord(lineEnd);
    fields_.Begin(BeginField());
    const std::string_view held = held_.View();
    fields_.Bytes(held.data(), held.data() + held.size(), counters_.LinesIn);
    held_.Clear();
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
