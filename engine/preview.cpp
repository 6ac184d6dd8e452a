#include "engine/preview.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/byte_bits.h"
#include "engine/characters.h"
#include "engine/join.h"
#include "engine/join_pass.h"
#include "engine/output_file.h"
#include "engine/record_rows.h"
#include "engine/translate.h"

namespace plaitrex {
namespace {

constexpr std::string_view kCutMark = "\u2026";

// The rows a join writes, as a preview keeps them: a row's first PreviewRowLimit characters, in
// whole grapheme clusters, then "…" when there was more. Nothing beyond the limit is kept, and
// the one who feeds the join may stop once the row under way is full: a row costs no more than
// it shows, however long its line.
class PreviewSink final : public OutputSink {
public:
    // wanted: the rows kept at most; what comes after them is not looked at.
    PreviewSink(LineEnds lineEnds, std::size_t wanted)
        : lineEnd_(LineEndByte(lineEnds)), wanted_(wanted) {}

    // The join ends every row with its line end: CR LF, or LF. A segment holds no CR under the
    // first rule, and no LF under the second.
    void Take(std::string_view bytes) override {
        while (!bytes.empty() && rows_.size() < wanted_) {
            if (std::exchange(afterCr_, false) && bytes.front() == '\n') {
                bytes.remove_prefix(1);
                continue;
            }
            const std::size_t end = bytes.find(lineEnd_);
            Keep(bytes.substr(0, end));
            if (end == std::string_view::npos) return;
            rows_.push_back(Open());
            open_.clear();
            full_ = false;
            afterCr_ = lineEnd_ == '\r';
            bytes.remove_prefix(end + 1);
        }
    }

    const std::vector<std::string>& Rows() const { return rows_; }
    std::vector<std::string>& Rows() { return rows_; }
    // The row under way, as far as it went.
    std::string Open() const { return full_ ? open_ + std::string(kCutMark) : open_; }
    bool Full() const { return full_; }

private:
    void Keep(std::string_view bytes) {
        if (full_ || bytes.empty()) return;
        open_.append(bytes);
        const Clusters shown = ClustersWithin(open_, PreviewRowLimit);
        if (shown.whole) return;
        open_.resize(shown.bytes);
        full_ = true;
    }

    char lineEnd_;
    std::size_t wanted_;
    bool afterCr_ = false;  // the LF of a CR LF may come with the next bytes
    std::vector<std::string> rows_;
    std::string open_;
    bool full_ = false;
};

// The join itself, from a segment's start on, into a PreviewSink: fed the text a piece at a
// time, translated first where the plan says, as the join reads it.
class PreviewJoin {
public:
    // wanted: the rows it makes at most.
    PreviewJoin(std::string_view text, std::int64_t position, const JoinPlan& plan,
                std::size_t wanted, CancelFlag cancel)
        : text_(text),
          at_(static_cast<std::size_t>(position - 1)),
          rest_(at_),
          fillChar_(plan.fillChar),
          sink_(plan.lineEnds, wanted),
          out_(sink_),
          pass_(
              plan, out_, [this](const JoinCounters& counters) { begun_ = counters.LinesOut; },
              cancel, fillChar_ ? Pieces::kPassing : Pieces::kStable) {
        // The preview shows the mark where the join writes it: first, outside every field.
        if (position == 1) pass_.TakeMark(false);
    }
    PreviewJoin(const PreviewJoin&) = delete;  // the pass tells this one of each line begun
    PreviewJoin& operator=(const PreviewJoin&) = delete;

    // Feeds the text up to end (last: nothing after it follows), a piece at a time, until
    // enough() says so after a piece.
    template <class Enough>
    void Take(std::size_t end, bool last, Enough enough) {
        do {
            const std::size_t pieceEnd = std::min(end, at_ + piece_);
            piece_ = std::min(2 * piece_, kPiece);
            if (!Feed(pieceEnd, last && pieceEnd == end)) return;
            out_.Flush();
            if (enough()) return;
        } while (at_ < end);
    }
    void Take(std::size_t end, bool last) {
        Take(end, last, [] { return false; });
    }
    // The text ends where it was fed to: the last line or record is completed.
    void Finish() {
        if (fillChar_) {
            pass_.Finish(translated_.data(), translated_.data() + translated_.size());
        } else {
            pass_.Finish(text_.data() + rest_, text_.data() + at_);
        }
        out_.Flush();
    }
    // The first row, read only as far as it shows.
    std::string FirstRow() {
        Take(text_.size(), true, [&] { return !sink_.Rows().empty() || sink_.Full(); });
        return sink_.Rows().empty() ? sink_.Open() : sink_.Rows().front();
    }
    // Goes on from at, further in the segment under way, leaving out the bytes before it: for a
    // segment whose rows are full, and whose bytes are not held (a character cut there shows in
    // no row either).
    void SkipTo(std::size_t at) {
        at_ = rest_ = at;
        translated_.clear();
    }
    std::size_t At() const { return at_; }
    PreviewSink& Sink() { return sink_; }
    std::int64_t LinesBegun() const { return begun_; }

private:
    // The pieces grow from a row's few hundred characters to kPiece: a row is mostly made from
    // its first one.
    static constexpr std::size_t kFirstPiece = std::size_t{1} << 8;
    static constexpr std::size_t kPiece = std::size_t{1} << 16;

    // Hands the pass the text up to pieceEnd; false when it could take nothing of it (a
    // character cut short by a piece that is not the last).
    bool Feed(std::size_t pieceEnd, bool last) {
        const char* const text = text_.data();
        if (!fillChar_) {
            rest_ =
                static_cast<std::size_t>(pass_.Take(text + rest_, text + pieceEnd, last) - text);
            at_ = pieceEnd;
            return true;
        }
        const char* const begin = text + at_;
        const char* const end = text + pieceEnd;
        const char* const stop = last ? end : CutCharacter(begin, end);
        if (stop == begin && !last) return false;
        const std::size_t kept = translated_.size();
        translated_.resize(kept + static_cast<std::size_t>(stop - begin) * fillChar_->size());
        const Translated done =
            TranslateCharacters(begin, stop, end, translated_.data() + kept, *fillChar_, at_ == 0);
        translated_.resize(static_cast<std::size_t>(done.written - translated_.data()));
        at_ = static_cast<std::size_t>(done.read - text);
        const char* const data = translated_.data();
        const char* const rest = pass_.Take(data, data + translated_.size(), last);
        translated_.erase(0, static_cast<std::size_t>(rest - data));
        return true;
    }

    std::string_view text_;
    std::size_t at_;    // where the text not yet fed begins
    std::size_t rest_;  // untranslated: where the bytes the pass must see again begin
    std::size_t piece_ = kFirstPiece;
    std::optional<std::string> fillChar_;
    std::string translated_;  // translated: the bytes the pass must see again
    PreviewSink sink_;
    OutputFile out_;
    std::int64_t begun_ = 0;
    JoinPass pass_;
};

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

// The plan of the input list's rows: each segment alone, as the join writes it.
JoinPlan SegmentPlan(JoinPlan plan) {
    plan.records = RecordRule::Lines;
    plan.linesMerged = 1;
    plan.separators.clear();
    plan.quoteFields = false;
    return plan;
}

// A long segment skimmed is read from this far before its end.
constexpr std::size_t kTail = std::size_t{1} << 12;

// The preview of records of any length: the join of the first PreviewLimit segments that end
// in a line end, a segment at a time, and the records they give, the last one as far as they
// go. The rows stop before a segment that the pattern cannot be matched on.
PreviewLines BuildRecordPreview(std::string_view text, const JoinPlan& plan, SegmentIndex* index,
                                CancelFlag cancel) {
    const auto length = static_cast<std::int64_t>(text.size());
    PreviewJoin records(text, 1, plan, PreviewLimit, cancel);
    PreviewJoin segments(text, 1, SegmentPlan(plan), PreviewLimit, cancel);
    // Not where a field is quoted by what it holds anywhere, a pattern is matched on the whole
    // line, or the translation may make a blank line of it.
    const bool skim = plan.records == RecordRule::Blank && !plan.quoteFields && !plan.fillChar;
    PreviewLines preview;
    bool textEnded = false;
    std::int64_t position = 1;
    for (int line = 0; line < PreviewLimit; ++line) {
        StopIfCancelled(cancel);
        const Segment segment = index ? index->Next(text, position, plan.lineEnds)
                                      : NextSegment(text, length, position, plan.lineEnds);
        if (!segment.Ended) {
            textEnded = segment.Text.empty();
            break;
        }
        // Whole, with its line end: the next segment is not begun.
        const auto end = static_cast<std::size_t>(segment.Next - 1);
        const auto start = static_cast<std::size_t>(position - 1);
        // A long segment that fills its rows, and is not blank, is read no further than its
        // last piece, so that the next one begins where it should: what lies between shows in
        // no row.
        std::size_t read = end;
        bool skimmed = false;
        if (skim) {
            segments.Take(end, true, [&] { return segments.Sink().Full(); });
            read = segments.At();
            skimmed = read < end && !IsBlank(text.substr(start, read - start));
        }
        try {
            records.Take(skimmed ? read : end, !skimmed);
        } catch (const PatternFailure& failure) {
            preview.Stopped = failure.what();
            break;
        }
        if (skimmed) {
            const std::size_t tail = std::max(read, end - kTail);
            segments.SkipTo(tail);
            records.SkipTo(tail);
            records.Take(end, true);
        }
        segments.Take(end, true);
        position = segment.Next;
    }
    if (textEnded && preview.Stopped.empty()) records.Finish();
    preview.InputLines = std::move(segments.Sink().Rows());
    preview.OutputLines = std::move(records.Sink().Rows());
    // The record open, as far as it went.
    if (records.LinesBegun() > static_cast<std::int64_t>(preview.OutputLines.size())) {
        preview.OutputLines.push_back(records.Sink().Open());
    }
    return preview;
}

}  // namespace

PreviewRows::PreviewRows(std::string_view text, const JoinOptions& options,
                         std::shared_ptr<SegmentIndex> index, CancelFlag cancel)
    : text_(text),
      plan_(PlanOf(options)),
      segmentPlan_(SegmentPlan(plan_)),
      index_(std::move(index)) {
    if (plan_.records != RecordRule::Lines) {
        made_ = BuildRecordPreview(text, plan_, index_.get(), cancel);
        return;
    }
    plan_.linesMerged = std::max(plan_.linesMerged, 1);
    const auto count = static_cast<std::size_t>(plan_.linesMerged);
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
    const char lineEnd = LineEndByte(plan_.lineEnds);
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const auto take = [&](const char* p) {
        ++inputCount_;
        if (inputCount_ % kCheckpointEvery == 0 && inputCount_ < wanted) {
            checkpoints_.push_back(AfterLineEnd(plan_.lineEnds, p, end) - begin + 1);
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
    return index_ ? index_->Next(text_, position, plan_.lineEnds)
                  : NextSegment(text_, static_cast<std::int64_t>(text_.size()), position,
                                plan_.lineEnds);
}

std::int64_t PreviewRows::SegmentStart(std::size_t i) const {
    std::int64_t position = checkpoints_.at(i / kCheckpointEvery);
    for (std::size_t j = i / kCheckpointEvery * kCheckpointEvery; j < i; ++j) {
        position = SegmentAt(position).Next;
    }
    return position;
}

std::size_t PreviewRows::InputCount() const {
    return plan_.records == RecordRule::Lines ? inputCount_ : made_.InputLines.size();
}

std::size_t PreviewRows::OutputCount() const {
    return plan_.records == RecordRule::Lines ? outputCount_ : made_.OutputLines.size();
}

std::string PreviewRows::InputRow(std::size_t i) const {
    if (plan_.records != RecordRule::Lines) return made_.InputLines.at(i);
    if (i >= inputCount_) throw std::out_of_range("no such preview row");
    return PreviewJoin(text_, SegmentStart(i), segmentPlan_, 1, nullptr).FirstRow();
}

// The merged line of segments i x N to (i + 1) x N - 1, read only until its row is full.
std::string PreviewRows::OutputRow(std::size_t i) const {
    if (plan_.records != RecordRule::Lines) return made_.OutputLines.at(i);
    if (i >= outputCount_) throw std::out_of_range("no such preview row");
    const auto count = static_cast<std::size_t>(plan_.linesMerged);
    return PreviewJoin(text_, SegmentStart(i * count), plan_, 1, nullptr).FirstRow();
}

PreviewLines BuildPreview(std::string_view text, const JoinOptions& options, SegmentIndex* index) {
    // The index outlives the rows, which are gone on return: not theirs to keep.
    const PreviewRows rows(text, options,
                           std::shared_ptr<SegmentIndex>(std::shared_ptr<void>(), index));
    PreviewLines preview;
    for (std::size_t i = 0; i < rows.InputCount(); ++i)
        preview.InputLines.push_back(rows.InputRow(i));
    for (std::size_t i = 0; i < rows.OutputCount(); ++i)
        preview.OutputLines.push_back(rows.OutputRow(i));
    preview.Stopped = rows.Stopped();
    return preview;
}

}  // namespace plaitrex
