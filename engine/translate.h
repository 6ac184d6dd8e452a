// Replacing the non-printing characters of the input text before a join.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/join_options.h"

namespace plaitrex {

// The character that replaces non-printing ones: a space when TranSpace is set or TranChar is
// empty, otherwise the first character of TranChar.
char FillChar(const JoinOptions& options);

// Below 32 or above 127, except LF, CR and SUB (26), which are always left alone. Written
// without short-circuits so that loops over it become vector code.
constexpr bool IsNonPrinting(unsigned char code) {
    return (code > 127) | ((code < 32) & (code != 10) & (code != 13) & (code != 26));
}

// Replaces every non-printing byte of [first, first + count) by fillChar, in place.
void TranslateBytes(char* first, std::size_t count, char fillChar);

// Called with a position (1-based) each time the position just examined is a multiple of 100.
using TranslateProgress = std::function<void(std::int64_t position)>;

// Replaces every non-printing character among the first inputLength characters of inputText
// by fillChar, in place. Line ends never move, so the segments keep their lengths.
void TranslateNonPrinting(std::string& inputText, std::int64_t inputLength, char fillChar,
                          const TranslateProgress& progress = {});

}  // namespace plaitrex
