// What a join with the current options makes of the beginning of the input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plaitrex {

// The number of merged lines a preview builds at most.
constexpr int PreviewLimit = 20;

struct PreviewLines {
    std::vector<std::string> InputLines;   // every segment read, padded as the join pads it
    std::vector<std::string> OutputLines;  // every merged line completed
};

// Builds up to PreviewLimit merged lines from the start of the text, by the join's own rules
// for segments that end in a CR. It stops at the first segment without a CR: the text after
// the last CR is not shown, nor a merged line left incomplete (its segments already read
// stay in InputLines). Its cost follows the segments it shows, not the size of the text.
PreviewLines BuildPreview(std::string_view text, int multiLines, bool minWidthOn, int minWidth,
                          bool spacePad);

}  // namespace plaitrex
