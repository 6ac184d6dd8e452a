#include "engine/record_pattern.h"

#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>
#include <chrono>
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

// The JIT road matches as PCRE2's interpreter does, which reads text that is not UTF-8 too
// (pcre2grep without JIT): every class on characters of every length, in lines that are UTF-8
// and lines that are not, short and longer than one call's slice.
TEST(RecordPattern, MatchesAsTheInterpreterDoes) {
    const auto interpreter = [](const std::string& pattern, const std::string& line) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* code =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
        pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
        const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(),
                                       0, 0, data, nullptr);
        pcre2_match_data_free(data);
        pcre2_code_free(code);
        EXPECT_TRUE(result >= 0 || result == PCRE2_ERROR_NOMATCH) << pattern << ": " << result;
        return result >= 0;
    };
    const std::string patterns[] = {"\\S",  "\\D",     "\\W",  "\\s",    "\\d",  "\\w",  ".",
                                    "[^a]", "(?i)\\S", "\\S$", "\\p{L}", "^\\S", "^\\D", "^\\W"};
    const std::string long_ = std::string(10000, ' ');
    const std::string lines[] = {"x",
                                 "5",
                                 " ",
                                 "",
                                 "\xC3\xA9",
                                 "\xE4\xB8\xAD",
                                 "\xF0\x9F\x98\x80",
                                 "x \xC3\xA9",
                                 "\xFF",
                                 "a\xFF"
                                 "b",
                                 "\xC3\xA9\xFF",
                                 "\xC3",
                                 "\xE4\xB8",
                                 "\xED\xA0\x80",
                                 long_ + "\xC3\xA9",
                                 long_ + "\xF0\x9F\x98\x80" + long_,
                                 long_ + "\xFF" + long_ + "\xC3\xA9",
                                 "\xFF" + long_ + "x"};
    for (const std::string& pattern : patterns) {
        const RecordPattern compiled(pattern);
        for (const std::string& line : lines) {
            EXPECT_EQ(compiled.Matches(line), interpreter(pattern, line))
                << pattern << " on " << ::testing::PrintToString(line.substr(0, 20));
        }
    }
    EXPECT_TRUE(
        RecordPattern("\\W").Matches("\xC3\xA9"));  // no letter to \w without Unicode classes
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

// A pattern that backtracks without end is stopped by its work budget, and says so: never a
// silent "no match", and the same answer every time (the budget is a count, not a clock). A
// pattern whose every starting position costs the rest of a long line is stopped alike. Each
// thread matches with its own data.
TEST(RecordPattern, TooMuchWorkIsAFailureNotANoMatch) {
    const std::string abs = [] {
        std::string line;
        while (line.size() < (1u << 20)) line += "ab";
        return line;
    }();
    const struct {
        const char* pattern;
        std::string line;
    } cases[] = {
        {"^(a+)+$", std::string(40, 'a') + "b"},
        {"(?:a|b)+\\d", abs},
    };
    for (const auto& c : cases)
        EXPECT_THROW(RecordPattern(c.pattern).Matches(c.line), PatternTooCostly) << c.pattern;
    const RecordPattern runaway("^(a+)+$");
    EXPECT_THROW(runaway.Matches(cases[0].line), PatternTooCostly) << "a second time";
    bool other = false;
    std::thread([&] { other = RecordPattern("a").Matches("xa"); }).join();
    EXPECT_TRUE(other);
}

// Ordinary patterns on a long line match or not as they would on a short one: a repeated group
// over a megabyte needs a large stack, a match far into the line or at its very end is found,
// and a character of several bytes is never cut where the matching is taken up again.
TEST(RecordPattern, LongLinesMatchAsShortOnesDo) {
    std::string quoted = "\"";
    while (quoted.size() < (1u << 20)) quoted += "q,\"\"q ";
    quoted += "\"";
    std::string accents;
    while (accents.size() < (1u << 20)) accents += "\xC3\xA9\xE2\x82\xAC";
    const struct {
        const char* pattern;
        std::string line;
        bool matches;
    } cases[] = {
        {"^(?:\"[^\"]*\"|[^,])*,x", quoted + ",y", false},
        {"^(?:\"[^\"]*\"|[^,])*,x", quoted + ",x", true},
        {"^(?:\"[^\"]*\"|[^,])*,x", std::string(1u << 20, 'a') + ",x", true},
        {"^(?:(a)|b)*c", std::string(1u << 20, 'a') + "c", true},
        {"^(?:(a)|b)*c", std::string(1u << 20, 'a'), false},
        {"needle", std::string(3u << 20, 'x') + "needle", true},
        {"x$", std::string(1u << 20, 'y') + "x", true},
        {"(?<=\xC3\xA9)\xE2\x82\xAC{2}", accents, false},
        {"^(?:\xC3\xA9\xE2\x82\xAC)+$", accents, true},
        {"\xE2\x82\xAC\xE2\x82\xAC", accents, false},
        {"\xE2\x82\xAC\xC3\xA9$", accents, false},
        {"\xE2\x82\xAC$", accents, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordPattern(c.pattern).Matches(c.line), c.matches) << c.pattern;
    }
    // Wherever the matching of a line is taken up again, no starting position is passed over.
    const RecordPattern y("y");
    std::string line;
    for (int at = 0; at < 20000; ++at, line += 'x') {
        ASSERT_TRUE(y.Matches(line + "y")) << at;
    }
}

// A cancel is heard inside the matching of one long line, within one bounded call.
TEST(RecordPattern, ACancelStopsALongMatch) {
    std::string line;
    while (line.size() < (1u << 20)) line += "ab";
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    EXPECT_THROW(RecordPattern("(?:a|b)+\\d").Matches(line, &cancel), RunCancelled);
    canceller.join();
}

}  // namespace
}  // namespace plaitrex
