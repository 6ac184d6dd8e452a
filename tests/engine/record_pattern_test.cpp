#include "engine/record_pattern.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace plaitrex {
namespace {

// A pattern matches anywhere in a line, ^ anchors it; lines of UTF-8 are read as characters,
// and bytes that are not UTF-8 are passed over (they are no character).
TEST(RecordPattern, MatchesAnywhereInTheLine) {
    const struct {
        const char* pattern;
        std::string line;
        bool matches;
    } cases[] = {
        {"ERROR", "2026-12-15 ERROR disk", true},
        {"^ERROR", "2026-12-15 ERROR disk", false},
        {"^\\d{4}-\\d\\d-\\d\\d ", "2026-12-15 started", true},
        {"^\\d{4}-\\d\\d-\\d\\d ", "  at main()", false},
        {"^.$", "\xC3\xA9", true},              // one character, two bytes
        {"au lait$", "caf\xE9 au lait", true},  // a byte that is not UTF-8 stops nothing
        {"x", "", false},
        // a line passed over before the library is asked must be one it would not match
        {"(?i)^error", "ERROR here", true},
        {"^[a-c]", "cab", true},
        {"^[a-c]", "dab", false},
        {"^\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},
        {"^.{3}$", "\xC3\xA9\xC3\xA9\xC3\xA9", true},  // three characters in six bytes
        {"^.{3}", "ab", false},
        {"^(?:a|)", "", true},  // a match of nothing at the start
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordPattern(c.pattern).Matches(c.line), c.matches)
            << c.pattern << " on " << c.line;
    }
}

// An empty pattern, or one that does not compile, is refused with the library's word for why
// and where.
TEST(RecordPattern, RefusesAPatternThatDoesNotCompile) {
    EXPECT_THROW(RecordPattern(""), std::invalid_argument);
    try {
        RecordPattern("ab(c");
        ADD_FAILURE() << "compiled";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("at offset 4"), std::string::npos) << e.what();
    }
}

// A pattern that backtracks without end is stopped by the match limit, and says so: never a
// silent "no match". Each thread matches with its own data.
TEST(RecordPattern, ALimitReachedIsAFailureNotANoMatch) {
    const RecordPattern runaway("^(a+)+$");
    const std::string line = std::string(40, 'a') + "b";
    EXPECT_THROW(runaway.Matches(line), std::runtime_error);
    bool other = false;
    std::thread([&] { other = RecordPattern("a").Matches("xa"); }).join();
    EXPECT_TRUE(other);
}

}  // namespace
}  // namespace plaitrex
