#include "engine/preview.h"

#include <cstddef>
#include <cstdint>

#include "engine/characters.h"
#include "engine/fields.h"
#include "engine/join.h"
#include "engine/join_pass.h"

namespace plaitrex {

PreviewLines BuildPreview(std::string_view text, const JoinOptions& options) {
    const auto length = static_cast<std::int64_t>(text.size());
    const std::size_t width =
        options.MinWidthOn && options.MinWidth > 0 ? static_cast<std::size_t>(options.MinWidth) : 0;
    const std::vector<std::string> quoteAgainst =
        options.QuoteFields ? QuoteAgainst(options) : std::vector<std::string>{};
    PreviewLines preview;
    std::int64_t position = 1;
    for (int line = 0; line < PreviewLimit; ++line) {
        std::string merged;
        for (int j = 0; j < options.MultiLines; ++j) {
            const Segment segment = NextSegment(text, length, position, LineEndsOf(options));
            if (!segment.Ended) return preview;
            std::string padded(segment.Text);
            const char* const begin = padded.data();
            padded.append(width - DisplayColumns(begin, begin + padded.size(), width), ' ');
            position = segment.Next;
            if (j > 0 && options.SpacePad) merged += options.Separator;
            if (quoteAgainst.empty()) {
                merged += padded;
            } else {
                AppendField(merged, padded, quoteAgainst, options.MultiLines == 1);
            }
            preview.InputLines.push_back(std::move(padded));
        }
        preview.OutputLines.push_back(std::move(merged));
    }
    return preview;
}

}  // namespace plaitrex
