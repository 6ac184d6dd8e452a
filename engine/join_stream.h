// A join of an input read from a descriptor a piece at a time, as it comes: the text is never
// held whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
    std::string output;                           // a path, unless outputFd is set
    int outputFd = -1;                            // set: written there (standard output)
    std::string outputName;                       // the output in messages
    bool flush = false;    // a file written anew is flushed to the disk before it takes the name
    bool inPlace = false;  // a file that cannot be replaced is emptied and written in place
};

// Every join, whichever road its text takes, goes the same way: what the output's encoding
// cannot hold (a delimiter, the fill character) and an append to a file in another encoding
// are refused before the output is opened; the pieces go through the pass, looking at
// progress.Cancel between them; the output is published by its commit at the very end. A
// failure or a cancel leaves the output as it was before, as far as it can, and is thrown again
// carrying what became of it (OutputUndone): std::system_error as OutputFailure, LineFailure,
// BrokenText, RunCancelled, NotEnoughMemory for a lack of memory, RunFailure for a character the
// output cannot hold.

// Joins a text already in memory, in UTF-8, read as encoding says and written back so; it stays
// in memory until the join ends, and a line held is seen where it lies. progress.TextTaken
// counts its bytes.
JoinCounters JoinText(const StreamJoin& join, std::string_view text, const EncodingRead& encoding,
                      const JoinProgress& progress = {});

// Reads the input a piece at a time and joins as it goes, decoding, translating and trying
// each piece in the output's encoding as asked; progress.TextTaken counts the bytes read. The
// first piece is read before the output is opened, so that an input that gives no text (a
// folder, a device that fails) leaves the output as it was; an output that is the input, by its
// name or as standard output, is refused.
JoinCounters JoinStream(const StreamJoin& join, int inputFd, const std::string& inputName,
                        const JoinProgress& progress = {});

}  // namespace plaitrex
