#include "engine/translate.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/byte_bits.h"
#include "engine/characters.h"

namespace plaitrex {
namespace {

// Progress is reported after every kChunk positions.
constexpr std::int64_t kChunk = 100;
// ASCII is translated a run at a time, up to this long, without decoding its characters.
constexpr std::ptrdiff_t kAsciiRun = 4096;
// The text is translated into a buffer of its own a slice at a time, and a cancel is looked
// for between slices.
constexpr std::size_t kSlice = std::size_t{1} << 16;

// In place: one pointer, so that the compiler knows the bytes never overlap other bytes.
void TranslateAscii(char* text, std::size_t size, char fill) {
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = IsNonPrinting(static_cast<unsigned char>(text[i])) ? fill : text[i];
    }
}

// To a place before the bytes, once a longer character has become fill: the writing never
// overtakes the reading.
void TranslateAsciiDown(char* w, const char* r, std::size_t size, char fill) {
    for (std::size_t i = 0; i < size; ++i) {
        w[i] = IsNonPrinting(static_cast<unsigned char>(r[i])) ? fill : r[i];
    }
}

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
        // While the text is ASCII and in place, a block at a time in one pass.
        if (oneByte && w == r) {
            const char* const done = TranslateAsciiBlocks(w, stop, fill);
            w += done - r;
            r = done;
            if (r == stop) break;
        }
        // A run of ASCII at once, in loops the compiler turns into vector code.
        if (const char* const run = oneByte ? AsciiEnd(r, std::min(stop, r + kAsciiRun)) : r;
            run > r) {
            const auto size = static_cast<std::size_t>(run - r);
            if (w == r) {
                TranslateAscii(w, size, fill);
            } else {
                TranslateAsciiDown(w, r, size, fill);
            }
            w += run - r;
            r = run;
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

std::string TranslatedText(std::string_view text, std::string_view fillChar,
                           const TranslateProgress& progress, CancelFlag cancel) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    std::string translated;
    translated.reserve(text.size());
    std::string slice(kSlice * kLongestCharacter, '\0');
    std::int64_t reported = 0;
    for (const char* r = begin; r < end;) {
        StopIfCancelled(cancel);
        const char* stop = std::min(end, r + kSlice);
        if (progress) stop = std::min(stop, begin + reported + kChunk);
        const Translated done =
            TranslateCharacters(r, stop, end, slice.data(), fillChar, r == begin);
        translated.append(slice.data(), done.written);
        r = done.read;
        while (progress && reported + kChunk <= r - begin) progress(reported += kChunk);
    }
    StopIfCancelled(cancel);
    return translated;
}

PieceTranslator::PieceTranslator(std::string fillChar)
    : fillChar_(std::move(fillChar)),
      grown_(fillChar_.size() > 1 ? PieceReader::kLeadRoom + kCarried * kLongestCharacter : 0) {}

PieceReader::Piece PieceTranslator::Take(PieceReader::Piece piece, bool last) {
    char* const begin = piece.data - carriedSize_;
    std::memcpy(begin, carried_, carriedSize_);
    const char* const end = piece.data + piece.size;
    const char* const stop = last ? end : CutCharacter(begin, end);
    // A one-byte fillChar never makes the text longer: in place.
    char* const out = grown_.empty() ? begin : grown_.data() + PieceReader::kLeadRoom;
    const Translated done = TranslateCharacters(begin, stop, end, out, fillChar_, textStart_);
    if (done.read != begin) textStart_ = false;  // a byte-order mark may yet be cut short
    carriedSize_ = static_cast<std::size_t>(end - done.read);
    std::memcpy(carried_, done.read, carriedSize_);
    return {out, static_cast<std::size_t>(done.written - out)};
}

}  // namespace plaitrex
