// The preview of any text with any options against the join itself: its output rows are the
// first rows the join writes, and its input rows the segments as a join of one line each
// writes them, every row cut as the preview cuts it. Records of any length show their last
// record as far as the segments shown go: a beginning of the join's row.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/characters.h"
#include "engine/join.h"
#include "engine/preview.h"
#include "tests/fuzz/check.h"
#include "tests/fuzz/scratch_file.h"

namespace {

const plaitrex::fuzz::ScratchFile kOutput("fuzz-preview-join");

constexpr std::string_view kCutMark = "\u2026";

// A row as the preview shows it: its first PreviewRowLimit characters, then "…" when there was
// more.
std::string Cut(const std::string& row) {
    const plaitrex::Clusters shown = plaitrex::ClustersWithin(row, plaitrex::PreviewRowLimit);
    return shown.whole ? row : row.substr(0, shown.bytes) + std::string(kCutMark);
}

// The rows the join writes with the options, without their line ends.
std::vector<std::string> JoinedRows(const std::string& text, const plaitrex::JoinOptions& options) {
    std::int64_t total = 0;
    plaitrex::RunJoin(text, static_cast<std::int64_t>(text.size()), options, total);
    const std::string written = kOutput.Read();
    const std::string lineEnd = options.UnixLF ? "\n" : "\r\n";
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < written.size();) {
        const std::size_t end = written.find(lineEnd, at);
        if (end == std::string::npos) break;
        rows.push_back(Cut(written.substr(at, end - at)));
        at = end + lineEnd.size();
    }
    return rows;
}

// The segments of the text that end in a line end.
std::size_t EndedSegments(const std::string& text, const plaitrex::JoinOptions& options) {
    std::size_t ended = 0;
    const auto length = static_cast<std::int64_t>(text.size());
    for (std::int64_t at = 1;;) {
        const plaitrex::Segment segment =
            plaitrex::NextSegment(text, length, at, plaitrex::LineEndsOf(options));
        if (!segment.Ended) return ended;
        ++ended;
        at = segment.Next;
    }
}

}  // namespace

using plaitrex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::string separators[] = {" ", ",", "\t", "; ", "\xC2\xB7", "ab"};
    const std::string fills[] = {"#", " ", "\xC2\xB7", "\xE2\x82\xAC"};
    const std::string patterns[] = {"^P", "^\\s", "x$", "^$"};
    plaitrex::JoinOptions options;
    options.MultiLines = static_cast<std::int16_t>(1 + data[0] % 6);
    options.SpacePad = data[1] & 1;
    options.MinWidthOn = data[1] & 2;
    options.MinWidth = static_cast<std::int16_t>(1 + (data[1] >> 2) % 8);
    options.QuoteFields = data[1] & 32;
    options.UnixLF = data[1] & 64;
    options.TranTo = data[1] & 128;
    options.Separator = separators[data[2] % std::size(separators)];
    options.TranChar = fills[(data[2] >> 3) % std::size(fills)];
    options.Records = static_cast<plaitrex::RecordRule>(data[3] % 3);
    options.RecordStart = patterns[(data[3] >> 2) % std::size(patterns)];
    options.OutputFileName = kOutput.Path();
    const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);

    const plaitrex::PreviewLines preview = plaitrex::BuildPreview(text, options);
    std::vector<std::string> output;
    try {
        output = JoinedRows(text, options);
    } catch (const plaitrex::LineFailure&) {
        Check(!preview.Stopped.empty() || options.Records == plaitrex::RecordRule::Lines,
              "the join failed on a line the preview showed");
        return 0;
    }
    // Each segment as a join of one line each, with nothing between and nothing quoted.
    plaitrex::JoinOptions each = options;
    each.MultiLines = 1;
    each.SpacePad = false;
    each.QuoteFields = false;
    each.Records = plaitrex::RecordRule::Lines;
    const std::vector<std::string> segments = JoinedRows(text, each);

    const std::size_t ended = EndedSegments(text, options);
    const auto count = static_cast<std::size_t>(options.MultiLines);
    if (options.Records == plaitrex::RecordRule::Lines) {
        const std::size_t read = std::min(ended, count * plaitrex::PreviewLimit);
        Check(preview.InputLines == std::vector(segments.begin(), segments.begin() + read),
              "the preview read other segments than the join");
        Check(preview.OutputLines == std::vector(output.begin(), output.begin() + read / count),
              "the preview built other lines than the join");
        return 0;
    }
    const std::size_t read = std::min<std::size_t>(ended, plaitrex::PreviewLimit);
    Check(preview.Stopped.empty(), "the preview stopped where the join did not");
    Check(preview.InputLines == std::vector(segments.begin(), segments.begin() + read),
          "the preview read other segments than the join");
    const std::vector<std::string>& shown = preview.OutputLines;
    Check(shown.size() <= output.size(), "the preview built more records than the join");
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool last = i + 1 == shown.size();
        // The last, when it is not cut (a "…" of the text's own ends none), may lack the segments
        // that come after those shown.
        const bool cut = !plaitrex::ClustersWithin(shown[i], plaitrex::PreviewRowLimit).whole;
        Check(last && !cut ? output[i].starts_with(shown[i]) : shown[i] == output[i],
              "the preview built another record than the join");
    }
    return 0;
}
