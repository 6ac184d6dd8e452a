// A join of an input read from a descriptor a piece at a time, as it comes: the text is never
// held whole.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/join_options.h"
#include "engine/join_pass.h"
#include "engine/text_encoding.h"

namespace plaitrex {

// What such a join does, in the engine's terms.
struct StreamJoin {
    JoinOptions options;                          // the rows, quoting, width and line ends
    std::vector<JoinPass::Delimiter> delimiters;  // in place of SpacePad's Separator
    std::optional<std::string> fillChar;          // set: non-printing characters become it
    bool followLineEnds = true;                   // the text's first line end sets the rule
    EncodingChoice encoding;                      // how the input is read
    std::optional<TextEncoding> outputEncoding;   // unset: the input's
    std::string output;                           // a path, or "-" for standard output
    std::string outputName;                       // the output in messages
    bool flush = false;    // a file written anew is flushed to the disk before it takes the name
    bool inPlace = false;  // a file that cannot be replaced is emptied and written in place
};

// Reads the input a piece at a time and joins as it goes, telling progress how many bytes it
// has read after each piece. The first piece is read before the output is opened, so that an input
// that gives no text (a folder, a device that fails) leaves the output as it was; an output that
// is the input, by its name or as standard output, is refused, as are a delimiter or a fill
// character the output's encoding cannot hold and an append to a file in another encoding. A
// failure leaves the output as it was before, as far as it can, and throws RunFailure worded by
// Description, saying what became of the output.
void JoinStream(const StreamJoin& join, int inputFd, const std::string& inputName,
                const std::function<void(std::int64_t bytesRead)>& progress = {});

// A failure in words. A line's, or bytes not of the input's encoding, are the input's: they name
// the place, and here the file.
std::string Description(const std::exception& failure, const std::string& inputName,
                        const std::string& outputName);

}  // namespace plaitrex
