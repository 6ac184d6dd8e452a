#include "engine/join_pass.h"

#include <algorithm>
#include <cstring>

namespace plaitrex {
namespace {

// What goes before each segment of a line: nothing before the first, then the delimiters in
// turn, or SpacePad's separator. texts gets each separator in use once (nothing too), and the
// separators point into it.
LineRows::Shape LineShape(const JoinOptions& options,
                          const std::vector<JoinPass::Delimiter>& delimiters,
                          std::vector<std::string>& texts) {
    std::vector<std::string> wanted(static_cast<std::size_t>(std::max(int{options.MultiLines}, 1)),
                                    options.SpacePad ? options.Separator : std::string());
    wanted[0].clear();
    for (std::size_t i = 1; i < wanted.size() && !delimiters.empty(); ++i) {
        wanted[i] = delimiters[(i - 1) % delimiters.size()];
    }
    for (const std::string& text : wanted) {
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    LineRows::Shape shape{options.MultiLines, Width(options), {}, LineRows::Separator::kShort};
    for (const std::string& text : wanted) {
        LineRows::Separator separator{};
        const std::string& kept = *std::find(texts.begin(), texts.end(), text);
        std::memcpy(separator.start, kept.data(),
                    std::min(kept.size(), LineRows::Separator::kShort));
        separator.size = kept.size();
        separator.text = kept.data();
        shape.before.push_back(separator);
        shape.room = std::max(shape.room, separator.size);
    }
    return shape;
}

// What goes between the segments of a record of any length, in turn: the delimiters, or
// SpacePad's separator, or nothing.
std::vector<std::string> RecordSeparators(const JoinOptions& options,
                                          const std::vector<JoinPass::Delimiter>& delimiters) {
    if (!delimiters.empty()) return delimiters;
    return {options.SpacePad ? options.Separator : std::string()};
}

// What a record's rule holds of a line, as the message of a line too long to hold says it.
std::string RecordHeld(RecordRule rule) {
    return rule == RecordRule::Start ? "a pattern is matched on" : "a blank line is looked at";
}

}  // namespace

std::vector<std::string> QuoteAgainst(const JoinOptions& options,
                                      const std::vector<JoinPass::Delimiter>& delimiters) {
    std::vector<std::string> chosen;
    if (delimiters.empty() && options.SpacePad && !options.Separator.empty()) {
        chosen.push_back(options.Separator);
    }
    for (const JoinPass::Delimiter& delimiter : delimiters) {
        if (!delimiter.empty()) chosen.push_back(delimiter);
    }
    return chosen;
}

JoinPass::JoinPass(const JoinOptions& options, OutputFile& out, LineReady lineReady,
                   const std::vector<Delimiter>& delimiters, CancelFlag cancel, bool stable,
                   std::size_t holdBound)
    : lineReady_(std::move(lineReady)),
      lineShape_(LineShape(options, delimiters, separatorTexts_)),
      quoteAgainst_(QuoteAgainst(options, delimiters)),
      recordStart_(options.Records == RecordRule::Start
                       ? std::optional<RecordPattern>(RecordPattern(options.RecordStart))
                       : std::nullopt),
      fields_(out, Width(options),
              options.QuoteFields && !quoteAgainst_.empty() ? &quoteAgainst_ : nullptr,
              HeldText(stable, holdBound, "a field is quoted on")),
      segmenter_(Width(options)),
      lineEnds_(LineEndsOf(options)),
      rows_(options.Records == RecordRule::Lines
                ? decltype(rows_)(std::in_place_type<LineRows>, lineShape_, out,
                                  lineReady_ ? &lineReady_ : nullptr,
                                  fields_.Quoting() ? &fields_ : nullptr)
                : decltype(rows_)(std::in_place_type<RecordRows>, options.Records,
                                  recordStart_ ? &*recordStart_ : nullptr,
                                  RecordSeparators(options, delimiters), out,
                                  lineReady_ ? &lineReady_ : nullptr, fields_,
                                  HeldText(stable, holdBound, RecordHeld(options.Records)),
                                  cancel)) {}

const char* JoinPass::Take(const char* begin, const char* end, bool last) {
    return std::visit(
        [&](auto& rows) { return segmenter_.Take(rows, lineEnds_, begin, end, last); }, rows_);
}

JoinCounters JoinPass::Finish(const char* rest, const char* end) {
    return std::visit(
        [&](auto& rows) {
            segmenter_.Finish(rows, lineEnds_, rest, end);
            return lineEnds_ == LineEnds::CR ? rows.template Finish<LineEnds::CR>()
                                             : rows.template Finish<LineEnds::LF>();
        },
        rows_);
}

}  // namespace plaitrex
