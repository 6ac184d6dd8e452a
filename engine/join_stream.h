// A join of an input read from a descriptor a piece at a time, as it comes: the text is never
// held whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/join_pass.h"
#include "engine/join_plan.h"
#include "engine/text_encoding.h"

namespace plaitrex {

// Every join, whichever road its text takes, goes the same way: what the output's encoding
// cannot hold (a separator, the fill character) and an append to a file in another encoding
// are refused before the output is opened; the pieces go through the pass, looking at
// progress.Cancel between them; the output is published by its commit at the very end. A
// failure or a cancel leaves the output as it was before, as far as it can, and is thrown again
// carrying what became of it (OutputUndone): std::system_error as OutputFailure, LineFailure,
// BrokenText, RunCancelled, NotEnoughMemory for a lack of memory, RunFailure for a character the
// output cannot hold.

// Joins a text already in memory, in UTF-8, read as encoding says and written back so; it stays
// in memory until the join ends, and a line held is seen where it lies. With a fill character,
// the whole text is translated first (TranslatedText, reported by progress.TextTranslated), into
// translated when given: the text the join reads, which its caller may keep; a lack of memory
// for it throws std::bad_alloc, and a cancel during it leaves translated as it was.
// progress.TextTaken counts the bytes of the text joined.
JoinCounters JoinText(const JoinPlan& join, std::string_view text, const EncodingRead& encoding,
                      const JoinProgress& progress = {}, std::string* translated = nullptr);

// Reads the input a piece at a time and joins as it goes, decoding, translating and trying
// each piece in the output's encoding as asked; progress.TextTaken counts the bytes read. The
// first piece is read before the output is opened, so that an input that gives no text (a
// folder, a device that fails) leaves the output as it was; an output that is the input, by its
// name or as standard output, is refused.
JoinCounters JoinStream(const JoinPlan& join, int inputFd, const std::string& inputName,
                        const JoinProgress& progress = {});

}  // namespace plaitrex
