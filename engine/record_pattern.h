// The pattern a line that starts a record matches: a Perl-compatible regular expression, as
// grep -P and Qt's QRegularExpression read them. The one place that sees the library (PCRE2).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/run_control.h"

namespace plaitrex {

// A line on which the pattern needs more work than a line is given (see Matches): the same
// line fails alike on every machine and under any load.
class PatternTooCostly : public std::runtime_error {
public:
    PatternTooCostly() : std::runtime_error("the pattern needs too much work") {}
};

class RecordPattern {
public:
    // Compiles the pattern for UTF-8 text, JIT-compiled where the machine allows, and for text
    // that is not UTF-8 (matched as it is, by the interpreter), which matches alike. Throws
    // std::invalid_argument with the library's message and the offset for an empty pattern or one
    // that does not compile.
    explicit RecordPattern(std::string_view pattern);

    // Whether the pattern matches anywhere in line. The match is driven in calls that each
    // take a bounded amount of work, looking at cancel (RunCancelled) between them; a line
    // whose matching needs more work than a fixed budget throws PatternTooCostly (about two
    // seconds of matching here), never a silent "no match". Any other failure of the library
    // throws std::runtime_error.
    // ascii: the line is known to hold no byte above 127, and is not looked at again for it.
    bool Matches(std::string_view line, CancelFlag cancel = nullptr, bool ascii = false) const {
        // A line that cannot hold a match is passed over without asking the library: most lines
        // of a text, and here, where nothing is called, they cost least.
        if (line.size() < minimumLength_) return false;  // no more characters than bytes
        if (firstBytes_ != nullptr) {
            if (line.empty()) return false;
            const auto first = static_cast<unsigned char>(line.front());
            if ((firstBytes_[first / 8] >> (first % 8) & 1) == 0) return false;
        }
        return Matched(line, cancel, ascii);
    }

    // For the beginning of a line cut at a whole character: whether every line that begins so
    // is matched or not, where an anchored pattern can tell already; nothing otherwise. Fails as
    // Matches does.
    std::optional<bool> Decides(std::string_view beginning, CancelFlag cancel = nullptr,
                                bool ascii = false) const;

    struct Compiled;  // what the library made of it

private:
    bool Matched(std::string_view line, CancelFlag cancel, bool ascii) const;

    std::shared_ptr<const Compiled> compiled_;
    // What the library tells of every match: the fewest characters it has, and for a pattern
    // anchored at the line's start, the bytes it can begin with (a bit for each; both cases of
    // a caseless letter among them), owned by compiled_.
    std::uint32_t minimumLength_ = 0;
    const std::uint8_t* firstBytes_ = nullptr;
};

}  // namespace plaitrex
