// Replacing the non-printing characters of the input text before a join.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/characters.h"
#include "engine/join_options.h"
#include "engine/piece_reader.h"
#include "engine/run_control.h"

namespace plaitrex {

// What a text in UTF-8 may begin with to say so; kept where the text begins, and dropped from a
// text appended to a file that holds text already.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The character that replaces non-printing ones, in UTF-8: a space when TranSpace is set or
// TranChar is empty, otherwise the first character of TranChar.
std::string FillChar(const JoinOptions& options);

// Below 32, except LF, CR and SUB (26), which are always left alone; or above 127. Written
// without short-circuits so that loops over it become vector code.
constexpr bool IsNonPrinting(unsigned char code) {
    return (code > 127) | ((code < 32) & (code != 10) & (code != 13) & (code != 26));
}

struct Translated {
    const char* read;  // where the reading stopped
    char* written;     // where the writing stopped
};

// Translates the characters that begin in [begin, stop) into out, reading on up to end for a
// character that runs past stop. A non-printing byte below 128, a whole multi-byte character
// and a byte above 127 outside a sequence are each replaced by fillChar; a byte-order mark at
// begin is kept when textStart says begin is the start of the text. out may be begin itself
// when fillChar is one byte: the writing never gets ahead of the reading.
Translated TranslateCharacters(const char* begin, const char* stop, const char* end, char* out,
                               std::string_view fillChar, bool textStart);

// Called with a position (1-based) each time the position just examined is a multiple of 100.
using TranslateProgress = std::function<void(std::int64_t position)>;

// The text with every non-printing character replaced by fillChar, made in a new string a
// slice at a time: a join's first stage for a text in memory, which its caller may keep. Set,
// cancel stops it between slices with RunCancelled. Progress counts the positions of the text.
std::string TranslatedText(std::string_view text, std::string_view fillChar,
                           const TranslateProgress& progress = {}, CancelFlag cancel = nullptr);

// The same for an input read a piece at a time, before the join sees it. A character that a piece's
// end cuts short is carried over to the front of the next piece, so that it is read whole.
class PieceTranslator {
public:
    explicit PieceTranslator(std::string fillChar);

    // Translates the piece, which has room for the carried bytes before it; returns where the
    // translated bytes are, with room for what the join must see again before them.
    PieceReader::Piece Take(PieceReader::Piece piece, bool last);

private:
    static constexpr std::size_t kCarried = PieceReader::kPieceSize + kLongestCharacter;
    std::string fillChar_;
    std::vector<char> grown_;
    char carried_[kLongestCharacter];
    std::size_t carriedSize_ = 0;
    bool textStart_ = true;
};

}  // namespace plaitrex
