#include "engine/preview.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

#include "engine/byte_bits.h"
#include "engine/characters.h"
#include "engine/fields.h"
#include "engine/join.h"
#include "engine/join_pass.h"
#include "engine/record_pattern.h"
#include "engine/translate.h"

namespace plaitrex {
namespace {

// A row of a preview list as it is built: the first PreviewRowLimit characters of what is put
// in it, in whole grapheme clusters, then "…" when there was more. Nothing beyond the limit is
// copied, so a row costs no more than it shows, however long its line.
class PreviewRow {
public:
    void Append(std::string_view text) {
        if (cut_ || text.empty()) return;
        const Clusters shown = ClustersWithin(text, PreviewRowLimit - characters_);
        text_.append(text.substr(0, shown.bytes));
        characters_ += shown.characters;
        cut_ = !shown.whole;
    }
    void AppendSpaces(std::size_t n) {
        if (cut_) return;
        const std::size_t shown = std::min(n, PreviewRowLimit - characters_);
        text_.append(shown, ' ');
        characters_ += shown;
        cut_ = shown < n;
    }
    bool Full() const { return cut_; }
    std::string Take() {
        if (cut_) text_ += kCutMark;
        return std::move(text_);
    }

private:
    static constexpr std::string_view kCutMark = "\u2026";
    std::string text_;
    std::size_t characters_ = 0;
    bool cut_ = false;
};

// A segment as the join writes it with Tran to on: translated as a part of the whole text, so
// that a byte-order mark is kept only at the text's start. Only its first characters are
// translated, as many as its row and its padding can show (each character becomes one), unless
// its field must be read whole to be quoted.
std::string_view TranslatedSegment(std::string_view segment, bool textStart,
                                   std::string_view fillChar, std::size_t characters,
                                   std::string& room) {
    const char* const begin = segment.data();
    const char* const end = begin + segment.size();
    const char* stop = begin;
    for (std::size_t n = 0; n < characters && stop < end; ++n)
        stop += CharacterAt(stop, end).length;
    // A byte becomes at most one fillChar.
    room.resize(static_cast<std::size_t>(stop - begin) * std::max<std::size_t>(fillChar.size(), 1));
    const Translated done = TranslateCharacters(begin, stop, end, room.data(), fillChar, textStart);
    return {room.data(), static_cast<std::size_t>(done.written - room.data())};
}

}  // namespace

void SegmentIndex::Reset(std::string_view text, LineEndMap map) {
    Reset();
    data_ = text.data();
    size_ = text.size();
    if (map.Size() == text.size()) map_ = std::move(map);
}

Segment SegmentIndex::Next(std::string_view text, std::int64_t position, LineEnds lineEnds) {
    if (text.data() != data_ || text.size() != size_) Reset(text, {});
    if (lineEnds != lineEnds_) {
        found_.clear();
        lineEnds_ = lineEnds;
    }
    // A preview walks the text from its start: the segment after the last one asked for is
    // looked at first, and one past the last found is not looked for.
    auto known = found_.end();
    if (next_ < found_.size() && found_[next_].start == position) {
        known = found_.begin() + static_cast<std::ptrdiff_t>(next_);
    } else if (!found_.empty() && position <= found_.back().start) {
        known =
            std::lower_bound(found_.begin(), found_.end(), position,
                             [](const Found& found, std::int64_t at) { return found.start < at; });
    }
    next_ = static_cast<std::size_t>(known - found_.begin()) + 1;
    if (known != found_.end() && known->start == position) {
        return {text.substr(static_cast<std::size_t>(known->start - 1),
                            static_cast<std::size_t>(known->end - known->start)),
                known->next, known->ended};
    }
    const auto length = static_cast<std::int64_t>(text.size());
    const Segment segment = NextSegment(text, length, position, lineEnds, map_ ? &*map_ : nullptr);
    // Kept when it follows the last one found: a preview walks the text from its start.
    const std::int64_t expected = found_.empty() ? 1 : found_.back().next;
    if (position == expected && position <= length && found_.size() < kRemembered) {
        const std::int64_t start = segment.Text.data() - text.data() + 1;
        found_.push_back({start, start + static_cast<std::int64_t>(segment.Text.size()),
                          segment.Next, segment.Ended});
    }
    return segment;
}

namespace {

// What every segment of a preview takes from the options: its width, what a field is quoted
// against, and what the translation puts for a character.
struct SegmentShape {
    explicit SegmentShape(const JoinOptions& options)
        : width(Width(options)),
          quoteAgainst(options.QuoteFields ? QuoteAgainst(PlanOf(options))
                                           : std::vector<std::string>{}),
          translate(options.TranTo),
          fillChar(options.TranTo ? FillChar(options) : std::string()) {}

    // The segment that starts at position as the join writes it: translated with Tran to, as
    // far as its row and padding show it, or whole when asked or when its field is quoted.
    std::string_view Bytes(std::string_view segment, std::int64_t position, bool whole,
                           std::string& room) const {
        if (!translate) return segment;
        const std::size_t shown = whole || !quoteAgainst.empty()
                                      ? std::numeric_limits<std::size_t>::max()
                                      : std::max(PreviewRowLimit, width) + 1;
        return TranslatedSegment(segment, position == 1, fillChar, shown, room);
    }
    std::size_t Padding(std::string_view bytes) const {
        return width - DisplayColumns(bytes.data(), bytes.data() + bytes.size(), width);
    }
    // The segment put into a merged row as the join writes it: padded, and quoted as a CSV
    // field when fields are quoted (alone: the only field of its line).
    void Write(PreviewRow& row, std::string_view bytes, std::size_t padding, bool alone) const {
        if (quoteAgainst.empty()) {
            row.Append(bytes);
            row.AppendSpaces(padding);
        } else {
            WriteField(row, bytes, padding, quoteAgainst, alone);
        }
    }

    std::size_t width;
    std::vector<std::string> quoteAgainst;
    bool translate;
    std::string fillChar;
};

// A segment's row in the input list: the segment and its padding.
std::string InputRow(std::string_view segment, std::size_t padding) {
    PreviewRow row;
    row.Append(segment);
    row.AppendSpaces(padding);
    return row.Take();
}

// The preview of records of any length: the first PreviewLimit segments that end in a line
// end, and the records they give, the last one as far as they go. Each segment is judged as the
// join sees it, translated first: whole for the pattern, and as far as it is blank for a blank
// line (a long line is not translated to its end on the window's thread). The rows stop before a
// segment that the pattern cannot be matched on.
PreviewLines BuildRecordPreview(std::string_view text, const JoinOptions& options,
                                SegmentIndex* index, CancelFlag cancel) {
    const auto length = static_cast<std::int64_t>(text.size());
    const SegmentShape shape(options);
    const std::optional<RecordPattern> pattern =
        options.Records == RecordRule::Start ? std::optional(RecordPattern(options.RecordStart))
                                             : std::nullopt;
    const std::string between = options.SpacePad ? options.Separator : std::string();
    std::string room;
    PreviewLines preview;
    PreviewRow record;
    int taken = 0;  // segments in the record open
    // complete: no segment of the text joins the record after those shown.
    const auto endRecord = [&](bool complete) {
        std::string row = record.Take();
        // As the join writes it: a quoted record of one empty field, once it is sure to have no
        // other, is "".
        if (complete && taken == 1 && row.empty() && !shape.quoteAgainst.empty()) row = "\"\"";
        if (taken > 0) preview.OutputLines.push_back(std::move(row));
        record = PreviewRow();
        taken = 0;
    };
    bool textEnded = false;
    std::int64_t position = 1;
    for (int line = 0; line < PreviewLimit; ++line) {
        StopIfCancelled(cancel);
        const Segment segment = index ? index->Next(text, position, LineEndsOf(options))
                                      : NextSegment(text, length, position, LineEndsOf(options));
        if (!segment.Ended) {
            textEnded = segment.Text.empty();
            break;
        }
        std::string_view bytes = shape.Bytes(segment.Text, position, pattern.has_value(), room);
        if (options.Records == RecordRule::Blank && IsBlank(bytes)) {
            bytes = shape.Bytes(segment.Text, position, true, room);  // blank so far: all of it
        }
        position = segment.Next;
        bool starts = false;
        try {
            starts = pattern && taken > 0 && StartsRecord(*pattern, bytes, line + 1, cancel);
        } catch (const PatternFailure& failure) {
            preview.Stopped = failure.what();
            break;
        }
        const std::size_t padding = shape.Padding(bytes);
        preview.InputLines.push_back(InputRow(bytes, padding));
        if (options.Records == RecordRule::Blank && IsBlank(bytes)) {
            endRecord(true);
            continue;
        }
        if (starts) endRecord(true);
        if (taken++ > 0) record.Append(between);
        shape.Write(record, bytes, padding, false);
    }
    endRecord(textEnded);
    return preview;
}

}  // namespace

PreviewRows::PreviewRows(std::string_view text, const JoinOptions& options, SegmentIndex* index,
                         CancelFlag cancel)
    : text_(text), options_(options), index_(index) {
    if (options.Records != RecordRule::Lines) {
        made_ = BuildRecordPreview(text, options, index, cancel);
        return;
    }
    options_.MultiLines = std::max<std::int16_t>(options.MultiLines, 1);
    const auto count = static_cast<std::size_t>(options_.MultiLines);
    const std::size_t wanted = count * PreviewLimit;
    // The first segments one by one (the index knows them, and its map passes over a long
    // line's blocks); past those, only how many more end in a line end: each line end ends one.
    std::int64_t position = 1;
    while (inputCount_ < std::min(wanted, kWalked)) {
        const Segment segment = SegmentAt(position);
        if (!segment.Ended) break;
        if (inputCount_ % kCheckpointEvery == 0) checkpoints_.push_back(position);
        ++inputCount_;
        position = segment.Next;
    }
    if (inputCount_ == kWalked) CountLineEnds(position, wanted);
    outputCount_ = inputCount_ / count;
}

// Past the segments walked one by one: each line end ends one more segment, and the segment
// after every kCheckpointEvery-th begins a checkpoint; the line ends are found 64 bytes at once.
void PreviewRows::CountLineEnds(std::int64_t position, std::size_t wanted) {
    const char lineEnd = options_.UnixLF ? '\n' : '\r';
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    // The segment after the line end at p begins after it (and after the LF of a CR LF).
    const auto after = [&](const char* p) {
        ++p;
        if (lineEnd == '\r' && p < end && *p == '\n') ++p;
        return static_cast<std::int64_t>(p - begin) + 1;
    };
    const auto take = [&](const char* p) {
        ++inputCount_;
        if (inputCount_ % kCheckpointEvery == 0 && inputCount_ < wanted) {
            checkpoints_.push_back(after(p));
        }
    };
    if (inputCount_ % kCheckpointEvery == 0) checkpoints_.push_back(position);
    const LineEndMap* const map = index_ ? index_->Map() : nullptr;
    const char* p = begin + position - 1;
    for (; p + kBlock <= end && inputCount_ < wanted; p += kBlock) {
        std::uint64_t bits = ByteBits(p, lineEnd);
        if (bits == 0 && map != nullptr) {
            // A long line: the map passes over its blocks without reading them.
            const std::size_t next = map->Find(text_, lineEnd, static_cast<std::size_t>(p - begin));
            if (next == std::string_view::npos) return;
            p = begin + next - kBlock;  // the block that begins at the line end, next
            continue;
        }
        const auto n = static_cast<std::size_t>(std::popcount(bits));
        if ((inputCount_ % kCheckpointEvery) + n < kCheckpointEvery && inputCount_ + n < wanted) {
            inputCount_ += n;  // no checkpoint in this block
            continue;
        }
        for (; bits != 0 && inputCount_ < wanted; bits &= bits - 1) {
            take(p + std::countr_zero(bits));
        }
    }
    for (; p < end && inputCount_ < wanted; ++p) {
        if (*p == lineEnd) take(p);
    }
}

Segment PreviewRows::SegmentAt(std::int64_t position) const {
    return index_ ? index_->Next(text_, position, LineEndsOf(options_))
                  : NextSegment(text_, static_cast<std::int64_t>(text_.size()), position,
                                LineEndsOf(options_));
}

std::int64_t PreviewRows::SegmentStart(std::size_t i) const {
    std::int64_t position = checkpoints_.at(i / kCheckpointEvery);
    for (std::size_t j = i / kCheckpointEvery * kCheckpointEvery; j < i; ++j) {
        position = SegmentAt(position).Next;
    }
    return position;
}

std::size_t PreviewRows::InputCount() const {
    return options_.Records == RecordRule::Lines ? inputCount_ : made_.InputLines.size();
}

std::size_t PreviewRows::OutputCount() const {
    return options_.Records == RecordRule::Lines ? outputCount_ : made_.OutputLines.size();
}

std::string PreviewRows::InputRow(std::size_t i) const {
    if (options_.Records != RecordRule::Lines) return made_.InputLines.at(i);
    if (i >= inputCount_) throw std::out_of_range("no such preview row");
    const SegmentShape shape(options_);
    std::string room;
    const std::int64_t position = SegmentStart(i);
    const std::string_view bytes = shape.Bytes(SegmentAt(position).Text, position, false, room);
    return plaitrex::InputRow(bytes, shape.Padding(bytes));
}

// The merged line of segments i x N to (i + 1) x N - 1, read only until its row is full.
std::string PreviewRows::OutputRow(std::size_t i) const {
    if (options_.Records != RecordRule::Lines) return made_.OutputLines.at(i);
    if (i >= outputCount_) throw std::out_of_range("no such preview row");
    const SegmentShape shape(options_);
    const auto count = static_cast<std::size_t>(options_.MultiLines);
    std::string room;
    PreviewRow merged;
    std::int64_t position = SegmentStart(i * count);
    for (std::size_t j = 0; j < count && !merged.Full(); ++j) {
        const Segment segment = SegmentAt(position);
        const std::string_view bytes = shape.Bytes(segment.Text, position, false, room);
        position = segment.Next;
        const std::size_t padding = shape.Padding(bytes);
        if (j > 0 && options_.SpacePad) merged.Append(options_.Separator);
        shape.Write(merged, bytes, padding, count == 1);
    }
    return merged.Take();
}

PreviewLines BuildPreview(std::string_view text, const JoinOptions& options, SegmentIndex* index) {
    const PreviewRows rows(text, options, index);
    PreviewLines preview;
    for (std::size_t i = 0; i < rows.InputCount(); ++i)
        preview.InputLines.push_back(rows.InputRow(i));
    for (std::size_t i = 0; i < rows.OutputCount(); ++i)
        preview.OutputLines.push_back(rows.OutputRow(i));
    preview.Stopped = rows.Stopped();
    return preview;
}

}  // namespace plaitrex
