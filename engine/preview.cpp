#include "engine/preview.h"

#include <cstddef>
#include <cstdint>

#include "engine/join.h"

namespace plaitrex {

PreviewLines BuildPreview(std::string_view text, int multiLines, bool minWidthOn, int minWidth,
                          bool spacePad) {
    const auto length = static_cast<std::int64_t>(text.size());
    PreviewLines preview;
    std::int64_t position = 1;
    for (int line = 0; line < PreviewLimit; ++line) {
        std::string merged;
        for (int j = 0; j < multiLines; ++j) {
            const Segment segment = NextSegment(text, length, position);
            if (!segment.EndedByCR) return preview;
            std::string padded(segment.Text);
            if (minWidthOn && minWidth > 0 && padded.size() < static_cast<std::size_t>(minWidth)) {
                padded.append(minWidth - padded.size(), ' ');
            }
            position = segment.Next;
            if (j > 0 && spacePad) merged += ' ';
            merged += padded;
            preview.InputLines.push_back(std::move(padded));
        }
        preview.OutputLines.push_back(std::move(merged));
    }
    return preview;
}

}  // namespace plaitrex
