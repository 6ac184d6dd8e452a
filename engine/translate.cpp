#include "engine/translate.h"

#include <algorithm>

namespace plaitrex {
namespace {

// Progress is reported after every kChunk positions.
constexpr std::int64_t kChunk = 100;

}  // namespace

void TranslateBytes(char* first, std::size_t count, char fillChar) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto code = static_cast<unsigned char>(first[i]);
        first[i] = IsNonPrinting(code) ? fillChar : first[i];
    }
}

char FillChar(const JoinOptions& options) {
    if (options.TranSpace || options.TranChar.empty()) return ' ';
    return options.TranChar.front();
}

void TranslateNonPrinting(std::string& inputText, std::int64_t inputLength, char fillChar,
                          const TranslateProgress& progress) {
    const std::int64_t length = std::min<std::int64_t>(inputLength, inputText.size());
    char* const text = inputText.data();
    std::int64_t done = 0;
    for (; done + kChunk <= length; done += kChunk) {
        TranslateBytes(text + done, kChunk, fillChar);
        if (progress) progress(done + kChunk);
    }
    if (done < length)
        TranslateBytes(text + done, static_cast<std::size_t>(length - done), fillChar);
}

}  // namespace plaitrex
