// Reading an input file whole into memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/line_ends.h"
#include "engine/run_control.h"
#include "engine/text_encoding.h"

namespace plaitrex {

// What tells whether a file is still the one that was read: the same file (device and inode),
// of the same size, last modified and last changed at the same times. The change time moves
// with any write, also one whose writer set the modification time back (touch -r).
struct FileIdentity {
    std::int64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path now; nothing when it cannot be looked at (removed, say).
std::optional<FileIdentity> IdentityOf(const std::string& path);

// What a load refuses that errno has no word for: a FIFO, a device or a socket, which has no
// text of a known size to read.
std::error_code NotARegularFile();

// How many bytes of how many a load has read, told before each piece it reads.
using LoadProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Reads the file at path whole into inputText and sets inputLength to its length, and
// identity, when given, to the identity of the file read. UTF-8 is read byte for byte; a text
// in another encoding (as DecideEncoding tells by the choice) is read into UTF-8, and readAs,
// when given, says how the text was read (also when it turns out not to be of that encoding).
// Returns false for an empty file, after setting
// inputLength to 0 and leaving inputText as it was. Throws std::system_error (carrying errno,
// what() naming the path) when the file cannot be opened or read (NotARegularFile for a FIFO
// or a device), BrokenText when its bytes are not of its encoding, NotEnoughMemory when there
// is not the memory to hold it, and RunCancelled when cancel is set between the pieces it
// reads; then neither inputText nor inputLength changes. lineEnds, when given, takes each
// piece of the text as it is read (and should be new).
bool LoadInputText(const std::string& path, std::string& inputText, std::int64_t& inputLength,
                   FileIdentity* identity = nullptr, const LoadProgress& progress = {},
                   CancelFlag cancel = nullptr, LineEndMap* lineEnds = nullptr,
                   const EncodingChoice& encoding = {}, EncodingRead* readAs = nullptr);

// The loaded text: the first inputLength characters of inputText. After an empty file the
// length is 0 while the text still holds the file before it.
inline std::string_view LoadedText(std::string_view inputText, std::int64_t inputLength) {
    return inputText.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(inputLength, 0)));
}

}  // namespace plaitrex
