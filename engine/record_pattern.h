// The pattern a line that starts a record matches: a Perl-compatible regular expression, as
// grep -P and Qt's QRegularExpression read them. The one place that sees the library (PCRE2).
#pragma once

#include <memory>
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
    // that is not UTF-8 (matched as it is, by the interpreter), which matches alike. Throws std::invalid_argument with the library's
    // message and the offset for an empty pattern or one that does not compile.
    explicit RecordPattern(std::string_view pattern);

    // Whether the pattern matches anywhere in line. The match is driven in calls that each
    // take a bounded amount of work, looking at cancel (RunCancelled) between them; a line
    // whose matching needs more work than a fixed budget throws PatternTooCostly (about two
    // seconds of matching here), never a silent "no match". Any other failure of the library
    // throws std::runtime_error.
    bool Matches(std::string_view line, CancelFlag cancel = nullptr) const;

    struct Compiled;  // what the library made of it

private:
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace plaitrex
