#include "engine/join_pass.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "engine/translate.h"

namespace plaitrex {
namespace {

// What goes before each segment of a line: nothing before the first, then the separators in
// turn. texts gets each separator in use once (nothing too), and the separators point into it.
LineRows::Shape LineShape(const JoinPlan& plan, std::vector<std::string>& texts) {
    // Each separator in use once, nothing first: texts must not grow once pointed into.
    texts.emplace_back();
    for (const std::string& text : plan.separators) {
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    const auto made = [&](const std::string& text) {
        LineRows::Separator separator{};
        const std::string& kept = *std::find(texts.begin(), texts.end(), text);
        std::memcpy(separator.start, kept.data(),
                    std::min(kept.size(), LineRows::Separator::kShort));
        separator.size = kept.size();
        separator.text = kept.data();
        return separator;
    };
    std::vector<LineRows::Separator> cycle;  // the separators in turn
    for (const std::string& text : plan.separators) cycle.push_back(made(text));
    if (cycle.empty()) cycle.push_back(made({}));
    const auto count = static_cast<std::size_t>(std::max(plan.linesMerged, 1));
    LineRows::Shape shape{plan.linesMerged, plan.width, {made({})}, LineRows::Separator::kShort};
    shape.before.reserve(count);
    for (std::size_t i = 1; i < count; ++i) shape.before.push_back(cycle[(i - 1) % cycle.size()]);
    for (const LineRows::Separator& separator : cycle) {
        shape.room = std::max(shape.room, separator.size);
    }
    return shape;
}

// What goes between the segments of a record of any length, in turn: the separators, or
// nothing.
std::vector<std::string> RecordSeparators(const JoinPlan& plan) {
    if (!plan.separators.empty()) return plan.separators;
    return {std::string()};
}

// What a record's rule holds of a line, as the message of a line too long to hold says it.
std::string RecordHeld(RecordRule rule) {
    return rule == RecordRule::Start ? "a pattern is matched on" : "a blank line is looked at";
}

}  // namespace

std::vector<std::string> QuoteAgainst(const JoinPlan& plan) {
    std::vector<std::string> chosen;
    for (const std::string& separator : plan.separators) {
        if (!separator.empty()) chosen.push_back(separator);
    }
    return chosen;
}

JoinPass::JoinPass(const JoinPlan& plan, OutputFile& out, LineReady lineReady, CancelFlag cancel,
                   Pieces pieces, std::size_t holdBound)
    : out_(out),
      lineReady_(std::move(lineReady)),
      lineShape_(LineShape(plan, separatorTexts_)),
      quoteAgainst_(QuoteAgainst(plan)),
      recordStart_(plan.records == RecordRule::Start
                       ? std::optional<RecordPattern>(RecordPattern(plan.recordStart))
                       : std::nullopt),
      fields_(out, plan.width,
              plan.quoteFields && !quoteAgainst_.empty() ? &quoteAgainst_ : nullptr,
              HeldText(pieces == Pieces::kStable, holdBound, "a field is quoted on")),
      segmenter_(plan.width),
      lineEnds_(plan.lineEnds),
      rows_(plan.records == RecordRule::Lines
                ? decltype(rows_)(std::in_place_type<LineRows>, lineShape_, out,
                                  lineReady_ ? &lineReady_ : nullptr,
                                  fields_.Quoting() ? &fields_ : nullptr)
                : decltype(rows_)(
                      std::in_place_type<RecordRows>, plan.records,
                      recordStart_ ? &*recordStart_ : nullptr, RecordSeparators(plan), out,
                      lineReady_ ? &lineReady_ : nullptr, fields_,
                      HeldText(pieces == Pieces::kStable, holdBound, RecordHeld(plan.records)),
                      cancel)),
      inPlace_(pieces == Pieces::kRewritable && plan.records == RecordRule::Lines &&
               InPlaceRows::Fit(lineShape_, fields_.Quoting())) {
    // A rule that the text's first line end sets is known only then.
    if (!plan.followLineEnds) FollowLineEnds(lineEnds_);
}

// Rows are made over the pieces under the LF rule where they fit, unless a first line longer
// than a piece was handed over already.
void JoinPass::FollowLineEnds(LineEnds lineEnds) {
    lineEnds_ = lineEnds;
    const auto* rows = std::get_if<LineRows>(&rows_);
    if (inPlace_ && lineEnds == LineEnds::LF && rows != nullptr && rows->Untouched()) {
        rows_.emplace<InPlaceRows>(lineShape_, out_, lineReady_ ? &lineReady_ : nullptr);
    }
}

bool JoinPass::TakeMarkOff(const char*& begin, const char* end, bool last) {
    const std::string_view mark = kByteOrderMark;
    const std::string_view start(begin,
                                 std::min(static_cast<std::size_t>(end - begin), mark.size()));
    // A mark that a short read cuts comes again with the next piece.
    if (!last && start.size() < mark.size() && mark.starts_with(start)) return false;
    if (start == mark) {
        if (mark_ == Mark::Write) out_.Put(mark.data(), mark.size());
        begin += mark.size();
    }
    mark_ = Mark::None;
    return true;
}

void JoinPass::MakeRowsInTheBuffer() {
    const InPlaceRows made = std::get<InPlaceRows>(rows_);
    rows_.emplace<LineRows>(lineShape_, out_, lineReady_ ? &lineReady_ : nullptr, nullptr)
        .GoOn(made.Counters());
}

const char* JoinPass::Take(const char* begin, const char* end, bool last) {
    if (mark_ != Mark::None && !TakeMarkOff(begin, end, last)) return begin;
    return std::visit(
        [&](auto& rows) {
            if constexpr (std::is_same_v<decltype(rows), InPlaceRows&>) {
                // Made only for pieces that are the caller's own to write over.
                char* const into = const_cast<char*>(begin);
                rows.Into(into);
                const char* const rest = segmenter_.Take(rows, lineEnds_, begin, end, last);
                const char* const made = rows.Made();
                out_.Put(into, static_cast<std::size_t>(made - into));
                rows.Into(nullptr);
                // Bytes left out (a CR before an LF, a separator of none) make every row after
                // them move: rows made in the buffer, each in one fixed-size move, cost less.
                // They take over at a row's first segment, before which nothing is written.
                if (made - into != rest - begin && rows.Taken() == 0) MakeRowsInTheBuffer();
                return rest;
            } else {
                return segmenter_.Take(rows, lineEnds_, begin, end, last);
            }
        },
        rows_);
}

JoinCounters JoinPass::Finish(const char* rest, const char* end) {
    if (mark_ != Mark::None) TakeMarkOff(rest, end, true);
    return std::visit(
        [&](auto& rows) {
            segmenter_.Finish(rows, lineEnds_, rest, end);
            return lineEnds_ == LineEnds::CR ? rows.template Finish<LineEnds::CR>()
                                             : rows.template Finish<LineEnds::LF>();
        },
        rows_);
}

}  // namespace plaitrex
