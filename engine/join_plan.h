// A join in the engine's own terms, whichever road asks for it: the window's options and
// plaitrex-join's command line are each mapped onto it in one place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/join_options.h"
#include "engine/text_encoding.h"

namespace plaitrex {

struct JoinPlan {
    // The rows.
    RecordRule records = RecordRule::Lines;
    int linesMerged = kDefaultLinesMerged;  // under RecordRule::Lines: the segments of a line
    std::string recordStart;                // under RecordRule::Start: the pattern
    // What goes between the segments of a line, taken in turn from the first again for each
    // line; none: nothing. Each is the bytes of one character or more, or nothing at all.
    std::vector<std::string> separators;
    bool quoteFields = false;             // each segment a CSV field, against the separators
    std::size_t width = 0;                // shorter segments padded with spaces to it; 0: none
    std::optional<std::string> fillChar;  // set: non-printing characters become it
    LineEnds lineEnds = LineEnds::CR;     // where segments end, and how lines end
    bool followLineEnds = false;          // the text's first line end sets lineEnds

    // The text.
    // How an input read as it comes is read. An encoding chosen is an order for this text: a
    // byte-order mark that names another refuses the join, the refusal saying
    // "ENCODINGNAMEDBY names" the one chosen.
    EncodingChoice encoding;
    std::string encodingNamedBy = "-e";
    std::optional<TextEncoding> outputEncoding;  // unset: the input's

    // The output.
    std::string output;      // a path, unless outputFd is set
    int outputFd = -1;       // set: written there (standard output)
    std::string outputName;  // the output in messages
    bool append = false;
    bool flush = false;    // a file written anew is flushed to the disk before it takes the name
    bool inPlace = false;  // a file that cannot be replaced is emptied and written in place
};

}  // namespace plaitrex
