#include "engine/translate.h"

#include <gtest/gtest.h>

#include <vector>

namespace plaitrex {
namespace {

std::string AllCodes() {
    std::string text;
    for (int code = 0; code < 256; ++code) text += static_cast<char>(code);
    return text;
}

// Exactly LF, CR, SUB and 32 to 127 survive; everything else becomes the fill character.
TEST(TranslateNonPrinting, ReplacesExactlyTheNonPrintingCodes) {
    std::string text = AllCodes();
    TranslateNonPrinting(text, 256, '#');
    for (int code = 0; code < 256; ++code) {
        const bool kept = code == 10 || code == 13 || code == 26 || (code >= 32 && code <= 127);
        EXPECT_EQ(text[code], kept ? static_cast<char>(code) : '#') << "code " << code;
    }
}

TEST(TranslateNonPrinting, OnlyTouchesTheLoadedLength) {
    std::string text = "\t\t\t\t";
    TranslateNonPrinting(text, 2, ' ');
    EXPECT_EQ(text, "  \t\t");
    TranslateNonPrinting(text, 0, ' ');
    EXPECT_EQ(text, "  \t\t");
}

// A printable fill is stable; one above 127 is itself non-printing and is replaced again.
TEST(TranslateNonPrinting, SecondRunChangesOnlyANonPrintingFill) {
    std::string text = "a\tb\x80\r\n";
    TranslateNonPrinting(text, 6, '#');
    const std::string once = text;
    TranslateNonPrinting(text, 6, '#');
    EXPECT_EQ(text, once);
    TranslateNonPrinting(text, 6, '\xE9');
    EXPECT_EQ(text, once);
    std::string high = "a\tb";
    TranslateNonPrinting(high, 3, '\xE9');
    TranslateNonPrinting(high, 3, '*');
    EXPECT_EQ(high, "a*b");
}

// Progress comes after every full hundred, never for the incomplete last one.
TEST(TranslateNonPrinting, ReportsEveryHundredPositions) {
    const struct {
        std::int64_t length;
        std::vector<std::int64_t> calls;
    } cases[] = {
        {0, {}}, {99, {}}, {100, {100}}, {250, {100, 200}}, {300, {100, 200, 300}},
    };
    for (const auto& c : cases) {
        std::string text(c.length, '\t');
        std::vector<std::int64_t> calls;
        TranslateNonPrinting(text, c.length, ' ', [&](std::int64_t at) {
            calls.push_back(at);
            // the positions reported are already translated
            EXPECT_EQ(text[at - 1], ' ');
        });
        EXPECT_EQ(calls, c.calls) << c.length;
        EXPECT_EQ(text, std::string(c.length, ' '));
    }
}

TEST(FillChar, SpaceUnlessACharacterIsChosen) {
    const struct {
        bool tranSpace;
        const char* tranChar;
        char fill;
    } cases[] = {{true, "#", ' '}, {false, "#", '#'}, {false, "", ' '}, {true, "", ' '}};
    for (const auto& c : cases) {
        JoinOptions options;
        options.TranSpace = c.tranSpace;
        options.TranChar = c.tranChar;
        EXPECT_EQ(FillChar(options), c.fill) << c.tranSpace << c.tranChar;
    }
}

}  // namespace
}  // namespace plaitrex
