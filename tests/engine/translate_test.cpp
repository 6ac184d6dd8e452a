#include "engine/translate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace plaitrex {
namespace {

std::string AllCodes() {
    std::string text;
    for (int code = 0; code < 256; ++code) text += static_cast<char>(code);
    return text;
}

std::string Translated(std::string_view text, std::string_view fill) {
    return TranslatedText(text, fill);
}

// Exactly LF, CR, SUB and 32 to 127 survive; everything else becomes the fill character. In
// this text no byte above 127 is followed by one that continues a sequence, so each stands alone.
TEST(TranslatedText, ReplacesExactlyTheNonPrintingCodes) {
    const std::string text = Translated(AllCodes(), "#");
    ASSERT_EQ(text.size(), 256u);
    for (int code = 0; code < 256; ++code) {
        const bool kept = code == 10 || code == 13 || code == 26 || (code >= 32 && code <= 127);
        EXPECT_EQ(text[code], kept ? static_cast<char>(code) : '#') << "code " << code;
    }
}

// A character above 127 is a whole UTF-8 sequence, replaced by one fill character; a byte that
// begins no well-formed sequence is one character of its own, as in a Latin-1 text.
TEST(TranslatedText, ReplacesCharactersNotBytes) {
    const struct {
        std::string text, fill, translated;
    } cases[] = {
        {"caf\xC3\xA9", "#", "caf#"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "#", "##"},  // CJK, three bytes each
        {"\xF0\x9F\x98\x80!", "#", "#!"},         // four bytes
        {"e\xCC\x81", "#", "e#"},                 // a combining mark
        {"caf\xE9", "#", "caf#"},                 // Latin-1
        {"\xC3x", "#", "#x"},                     // a lead without its follower
        {"a\xC3", "#", "a#"},                     // one cut short by the end
        {"\xC0\xAF", "#", "##"},                  // overlong
        {"\xED\xA0\x80", "#", "###"},             // a surrogate
        {"\xF4\x90\x80\x80", "#", "####"},        // past U+10FFFF
        {"\xEF\xBB\xBF"
         "a\tb",
         "#",
         "\xEF\xBB\xBF"
         "a#b"},                                // the byte-order mark stays
        {"a\xEF\xBB\xBF", "#", "a#"},           // but only at the start
        {"a\r\nb\x1A\n", "#", "a\r\nb\x1A\n"},  // line ends never move
        {"a\tb", "\xC2\xB7",
         "a\xC2\xB7"
         "b"},                                                             // a fill of two bytes
        {"caf\xC3\xA9\t", "\xE2\x82\xAC", "caf\xE2\x82\xAC\xE2\x82\xAC"},  // and of three
        {"\xE6\x97\xA5", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {std::string(40, '\t') + "\xC3\xA9" + std::string(40, 'x'), "#",
         std::string(40, '#') + "#" + std::string(40, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Translated(c.text, c.fill), c.translated) << ::testing::PrintToString(c.text);
    }
}

// A printable fill is stable; one above 127 is itself non-printing and is replaced again, by
// itself, until another fill is chosen.
TEST(TranslatedText, SecondRunChangesOnlyANonPrintingFill) {
    const std::string once = Translated("a\tb\x80\xC3\xA9\r\n", "#");
    EXPECT_EQ(Translated(once, "#"), once);
    EXPECT_EQ(Translated(once, "\xC2\xB7"), once);
    const std::string middot = Translated("a\tb", "\xC2\xB7");
    EXPECT_EQ(Translated(middot, "\xC2\xB7"), middot);
    EXPECT_EQ(Translated(middot, "*"), "a*b");
}

// Progress comes after every full hundred positions of the text as it was, never for the
// incomplete last one, also where a character runs across a hundred or the text shrinks.
TEST(TranslatedText, ReportsEveryHundredPositions) {
    const struct {
        std::string text;
        std::vector<std::int64_t> calls;
        std::int64_t length;
    } cases[] = {
        {"", {}, 0},
        {std::string(99, '\t'), {}, 99},
        {std::string(100, '\t'), {100}, 100},
        {std::string(250, '\t'), {100, 200}, 250},
        {std::string(300, '\t'), {100, 200, 300}, 300},
        {std::string(99, 'a') + "\xC3\xA9", {100}, 100},
        {std::string(98, 'a') + "\xE6\x97\xA5" + std::string(99, 'b'), {100, 200}, 198},
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> calls;
        const std::string text =
            TranslatedText(c.text, " ", [&](std::int64_t at) { calls.push_back(at); });
        EXPECT_EQ(calls, c.calls) << c.text.size();
        EXPECT_EQ(static_cast<std::int64_t>(text.size()), c.length) << c.text.size();
    }
}

// A cancel, however early or late it comes, stops the translation: nothing more is translated
// once it came, and nothing is made.
TEST(TranslatedText, ACancelStopsIt) {
    std::string original;
    while (original.size() < 1'000'000) original += "a\tb\u00E9\r\n";
    original.resize(1'000'000);
    const struct {
        const char* when;
        std::int64_t at;  // the position reported when the cancel comes; 0: before the start
    } cases[] = {{"at the start", 0}, {"in the middle", 500'000}, {"at the end", 1'000'000}};
    for (const auto& c : cases) {
        std::atomic<bool> cancel{c.at == 0};
        std::int64_t last = 0;
        const auto progress = [&](std::int64_t position) {
            last = position;
            if (position == c.at) cancel = true;
        };
        EXPECT_THROW(TranslatedText(original, "#", progress, &cancel), RunCancelled) << c.when;
        EXPECT_EQ(last, c.at) << c.when;  // nothing more was translated once it came
    }
}

TEST(FillChar, SpaceUnlessACharacterIsChosen) {
    const struct {
        bool tranSpace;
        const char* tranChar;
        const char* fill;
    } cases[] = {
        {true, "#", " "},
        {false, "#", "#"},
        {false, "", " "},
        {true, "", " "},
        {false, "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {false,
         "\xE2\x82\xAC"
         "x",
         "\xE2\x82\xAC"},
        {false, "ab", "a"},
    };
    for (const auto& c : cases) {
        JoinOptions options;
        options.TranSpace = c.tranSpace;
        options.TranChar = c.tranChar;
        EXPECT_EQ(FillChar(options), c.fill) << c.tranSpace << c.tranChar;
    }
}

}  // namespace
}  // namespace plaitrex
