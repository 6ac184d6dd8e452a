// The pattern a line that starts a record matches: a Perl-compatible regular expression, as
// grep -P and Qt's QRegularExpression read them. The one place that sees the library (PCRE2).
#pragma once

#include <memory>
#include <string_view>

namespace plaitrex {

class RecordPattern {
public:
    // Compiles the pattern once, for UTF-8 text (text that is not UTF-8 is matched as it is),
    // JIT-compiled where the machine allows. Throws std::invalid_argument with the library's
    // message and the offset for an empty pattern or one that does not compile.
    explicit RecordPattern(std::string_view pattern);

    // Whether the pattern matches anywhere in line. Throws std::runtime_error for any other
    // result (the match limit, the depth limit, the JIT stack): never a silent "no match".
    bool Matches(std::string_view line) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace plaitrex
