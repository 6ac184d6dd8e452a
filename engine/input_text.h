// Reading an input file whole into memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace plaitrex {

// Reads the file at path whole, byte for byte, into inputText and sets inputLength to its
// size. Returns false for an empty file, after setting inputLength to 0 and leaving inputText
// as it was. Throws std::system_error (carrying errno, what() naming the path) when the file
// cannot be opened or read, or when there is not the memory to hold it (ENOMEM); then neither
// inputText nor inputLength changes.
bool LoadInputText(const std::string& path, std::string& inputText, std::int64_t& inputLength);

// The loaded text: the first inputLength characters of inputText. After an empty file the
// length is 0 while the text still holds the file before it.
inline std::string_view LoadedText(std::string_view inputText, std::int64_t inputLength) {
    return inputText.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(inputLength, 0)));
}

}  // namespace plaitrex
