#include "engine/translate.h"

#include <algorithm>
#include <cstring>

#include "engine/characters.h"
#include "engine/input_text.h"

namespace plaitrex {
namespace {

// Progress is reported after every kChunk positions.
constexpr std::int64_t kChunk = 100;
// ASCII is translated a block at a time, without looking at its characters one by one.
constexpr std::size_t kAsciiBlock = 16;
// A longer fillChar translates into a buffer of its own, a slice of the text at a time.
constexpr std::size_t kSlice = std::size_t{1} << 16;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string FillChar(const JoinOptions& options) {
    if (options.TranSpace || options.TranChar.empty()) return " ";
    const char* first = options.TranChar.data();
    return std::string(first, CharacterAt(first, first + options.TranChar.size()).length);
}

Translated TranslateCharacters(const char* begin, const char* stop, const char* end, char* out,
                               std::string_view fillChar, bool textStart) {
    const char* r = begin;
    char* w = out;
    if (textStart &&
        std::string_view(r, static_cast<std::size_t>(end - r)).starts_with(kByteOrderMark)) {
        std::memmove(w, r, kByteOrderMark.size());
        r += kByteOrderMark.size();
        w += kByteOrderMark.size();
    }
    const char fill = fillChar.front();
    const bool oneByte = fillChar.size() == 1;
    while (r < stop) {
        if (oneByte && stop - r >= std::ptrdiff_t{kAsciiBlock} && IsAscii(r, r + kAsciiBlock)) {
            char block[kAsciiBlock];  // so that the copy may overlap the reading
            for (std::size_t i = 0; i < kAsciiBlock; ++i) {
                block[i] = IsNonPrinting(static_cast<unsigned char>(r[i])) ? fill : r[i];
            }
            std::memcpy(w, block, kAsciiBlock);
            r += kAsciiBlock;
            w += kAsciiBlock;
            continue;
        }
        const Character c = CharacterAt(r, end);
        if (IsNonPrinting(static_cast<unsigned char>(*r))) {
            std::memmove(w, fillChar.data(), fillChar.size());
            w += fillChar.size();
        } else {
            *w++ = *r;
        }
        r += c.length;
    }
    return {r, w};
}

void TranslateNonPrinting(std::string& inputText, std::int64_t& inputLength,
                          std::string_view fillChar, const TranslateProgress& progress) {
    const std::size_t loaded = LoadedText(inputText, inputLength).size();
    const char* const text = inputText.data();
    const char* const end = text + loaded;
    // A one-byte fillChar never makes the text longer: in place. A longer one may, so the text
    // is translated a slice at a time into a new one.
    const bool inPlace = fillChar.size() == 1;
    std::string translated;
    std::string slice(inPlace ? 0 : kSlice * kLongestCharacter, '\0');
    char* w = inputText.data();
    std::int64_t reported = 0;
    for (const char* r = text; r < end;) {
        const char* stop = progress ? std::min(end, text + reported + kChunk) : end;
        if (!inPlace) stop = std::min(stop, r + kSlice);
        const Translated done =
            TranslateCharacters(r, stop, end, inPlace ? w : slice.data(), fillChar, r == text);
        if (inPlace) {
            w = done.written;
        } else {
            translated.append(slice.data(), done.written);
        }
        r = done.read;
        while (progress && reported + kChunk <= r - text) progress(reported += kChunk);
    }
    if (inPlace) {
        const auto length = static_cast<std::size_t>(w - inputText.data());
        inputText.erase(length, loaded - length);
        inputLength = static_cast<std::int64_t>(length);
    } else {
        inputLength = static_cast<std::int64_t>(translated.size());
        translated.append(inputText, loaded);  // what lies beyond the loaded length stays
        inputText.swap(translated);
    }
}

}  // namespace plaitrex
