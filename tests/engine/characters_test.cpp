#include "engine/characters.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/byte_bits.h"
#include "engine/column_tally.h"
#include "engine/preview.h"
#include "tests/support/reference_model.h"

namespace plaitrex {
namespace {

std::size_t Columns(const std::string& text, std::size_t limit = 1000) {
    return DisplayColumns(text.data(), text.data() + text.size(), limit);
}

// Padding must line columns up on a terminal: a character counts its display width, and a byte
// that begins no well-formed sequence counts one, as it did before.
TEST(DisplayColumns, CountsCharactersByTheirWidth) {
    const struct {
        std::string text;
        std::size_t columns;
    } cases[] = {
        {"", 0},
        {"cafe", 4},
        {"a\tb\x01\x7F", 5},                          // controls and TAB count one, as ever
        {"caf\xC3\xA9", 4},                           // precomposed e acute
        {"cafe\xCC\x81", 4},                          // e and a combining acute
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6},  // three wide characters
        {"\xEF\xBC\xA1", 2},                          // fullwidth A
        {"a\xE2\x80\x8D"
         "b",
         2},  // a zero-width joiner
        {"a\xE2\x80\x8B"
         "b",
         2},                              // a zero-width space
        {"\xE2\x9D\xA4\xEF\xB8\x8F", 2},  // a variation selector: emoji presentation
        {"\xC3", 1},                      // a lead alone
        {"ab\xC3", 3},                    // cut short at the end
        {"\xC0\xAF", 2},                  // overlong: two bytes, two columns
        {"\xED\xA0\x80", 3},              // a surrogate
        {"\xF4\x90\x80\x80", 4},          // past U+10FFFF
        {"caf\xE9 na\xEFve", 10},         // Latin-1: a byte a column
        {"\xEF\xBB\xBF"
         "abc",
         3},  // a byte-order mark
        {"\xC3\x85ngstr\xC3\xB6m", 8},
        {std::string(100, 'x') + "\xE6\x97\xA5", 102},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Columns(c.text), c.columns) << ::testing::PrintToString(c.text);
    }
}

// A stretch counts what a terminal shows: the sum of its characters' columns, but 2 for an
// emoji sequence; the plain model agrees, and so does a count taken in pieces cut
// anywhere, a cluster cut by a piece's end measured whole.
TEST(DisplayColumns, CountsClustersAsATerminalShowsThem) {
    const struct {
        const char* name;
        std::string text;
        std::size_t columns;
    } cases[] = {
        {"NFD Hangul", "\u1112\u1161\u11AB", 2},
        {"NFD Hangul, two syllables", "\u1112\u1161\u11AB\u1100\u1173\u11AF", 4},
        {"an emoji modifier", "\U0001F44D\U0001F3FD", 2},
        {"a ZWJ family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},
        {"emoji presentation", "\u263A\uFE0F", 2},
        {"text presentation", "\u263A", 1},
        {"Devanagari with a spacing mark", "\u0915\u093F", 2},
        {"a keycap", "1\uFE0F\u20E3", 2},
        {"e and a combining acute", "e\u0301", 1},
        {"a flag", "\U0001F1EB\U0001F1F7", 2},
        {"two flags", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 4},
        {"an unassigned ideograph", "\U0002FFFD", 2},
        {"an unassigned default-ignorable", "a\u2065b", 2},
        {"a wide spacing mark", "\u302E", 2},
        {"a lone byte before a mark", "\xFF\u0301", 1},
        {"TAB before a mark", "\t\u0301", 1},
        // characters that extend a cluster yet take a cell of their own add it
        {"Thai SARA AM", "\u0E17\u0E33\u0E07\u0E32\u0E19", 5},
        {"Thai SARA AM after a tone mark", "\u0E19\u0E49\u0E33", 2},
        {"Lao AM", "\u0E99\u0EB3", 2},
        {"a halfwidth voiced mark", "\uFF76\uFF9E", 2},
        {"a halfwidth semi-voiced mark", "\uFF8A\uFF9F", 2},
        {"a conjunct", "\u0915\u094D\u0937", 2},
        {"two Hangul leading consonants", "\u1100\u1100\u1161", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Columns(c.text), c.columns) << c.name;
        EXPECT_EQ(static_cast<std::size_t>(reference::Columns(c.text)), c.columns) << c.name;
        for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
            ColumnCounter counter;
            counter.Take(c.text.data(), c.text.data() + cut, 1000);
            counter.Take(c.text.data() + cut, c.text.data() + c.text.size(), 1000);
            if (CutCharacter(c.text.data(), c.text.data() + cut) == c.text.data() + cut) {
                EXPECT_EQ(counter.Columns(), c.columns) << c.name << " cut at " << cut;
            }
        }
    }
}

// The count stops at the limit, so a long segment costs no more than the width it is padded to.
TEST(DisplayColumns, StopsAtTheLimit) {
    EXPECT_EQ(Columns(std::string(50, 'x'), 9), 9u);
    EXPECT_EQ(Columns("\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", 5), 5u);
    EXPECT_EQ(Columns("\xE6\x97\xA5\xE6\x97\xA5", 0), 0u);
}

// A tally measures each stretch between two line ends as DisplayColumns does, wherever a character
// stands against the end of a block, or else does not vouch for it; and it vouches for
// well-formed text without four-byte characters, which it is there to measure fast.
// Each test runs by every width of classification the processor has.
class ColumnTallyTest : public ::testing::TestWithParam<ColumnTally::Lanes> {
protected:
    void SetUp() override {
        if (!ColumnTally::Has(GetParam())) GTEST_SKIP() << "the processor cannot classify so";
    }
};
INSTANTIATE_TEST_SUITE_P(Lanes, ColumnTallyTest,
                         ::testing::Values(ColumnTally::Lanes::k16, ColumnTally::Lanes::k32,
                                           ColumnTally::Lanes::k64),
                         [](const auto& info) {
                             return info.param == ColumnTally::Lanes::k16   ? "By16"
                                    : info.param == ColumnTally::Lanes::k32 ? "By32"
                                                                            : "By64";
                         });

TEST_P(ColumnTallyTest, MeasuresStretchesAsDisplayColumnsDoes) {
    const std::vector<std::string> wellFormed = {"\xC3\xA9",     "\xCC\x81",     "\xE6\x97\xA5",
                                                 "\xE4\xB8\xAD", "\xE4\xB7\x80", "\xED\x95\x9C",
                                                 "\xE3\x82\x99", "\xEF\xBB\xBF", "\xEF\xBC\xA1",
                                                 "\xEE\x80\x80", "\xE0\xA4\x95", "\xE2\x80\x94"};
    // four bytes long, or no character of a sequence: what a tally may leave to DisplayColumns
    const std::vector<std::string> others = {
        "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xE0\x9F\xBF", "\xEE\x80",
        "\xEF\xBB",         "\xE6\x97",     "\xC3",         "\xC0\xAF",
        "\xFF\x80",         "\x8D",         "\xFF"};
    struct Case {
        std::string character;
        bool vouched;
    };
    std::vector<Case> cases;
    for (const std::string& c : wellFormed) cases.push_back({c, true});
    for (const std::string& c : others) cases.push_back({c, false});
    constexpr std::size_t kEnough = 1000;
    for (const auto& c : cases) {
        for (std::size_t at = kBlock - 4; at <= kBlock + 1; ++at) {
            // the character at offsets around the first block's end, twice, with marks before
            // it, after it and at the text's end
            std::string text = std::string(at - 3, 'a') + "\nb" + c.character + "c\n";
            text += text;
            text.resize(3 * kBlock, 'd');
            text.back() = '\n';
            const std::string shown =
                ::testing::PrintToString(c.character) + " at " + std::to_string(at);
            ColumnTally tally(text.data(), GetParam());
            const char* from = text.data();
            std::int64_t deficitFrom = 0;
            bool vouched = true;
            for (const char* block = text.data(); block < text.data() + text.size();
                 block += kBlock) {
                std::uint64_t marks = ByteBits(block, '\n');
                tally.Take(block, text.data() + text.size());
                for (; marks != 0; marks &= marks - 1) {
                    const char* const mark = block + std::countr_zero(marks);
                    const std::int64_t deficit = tally.DeficitAt(mark);
                    if (tally.Vouches(from)) {
                        EXPECT_EQ(mark - from - (deficit - deficitFrom),
                                  static_cast<std::ptrdiff_t>(DisplayColumns(from, mark, kEnough)))
                            << shown;
                    } else {
                        vouched = false;
                    }
                    from = mark + 1;
                    deficitFrom = deficit;
                }
            }
            if (c.vouched) {
                EXPECT_TRUE(vouched) << shown;
            }
        }
        // cut short by the text's end, which ends a block: nothing past it is read
        for (std::size_t kept = 1; kept < c.character.size(); ++kept) {
            const auto text = std::make_unique<char[]>(kBlock);
            std::memset(text.get(), 'a', kBlock);
            std::memcpy(text.get() + kBlock - kept, c.character.data(), kept);
            ColumnTally tally(text.get(), GetParam());
            tally.Take(text.get(), text.get() + kBlock);
        }
    }
}

// The tally and the exact count are one rule: every code point of the Basic Multilingual Plane
// and of the emoji planes, alone and after a base (a letter, a pictograph, a pictograph and a
// joiner), at every offset of a block, measures the same by both wherever the tally vouches.
TEST_P(ColumnTallyTest, AgreesWithTheExactCountOnEveryCharacter) {
    std::vector<char32_t> codes;
    for (char32_t code = 0x20; code < 0x10000; ++code) {
        if (code < 0xD800 || code > 0xDFFF) codes.push_back(code);
    }
    for (char32_t code = 0x1F000; code < 0x1FB00; ++code) codes.push_back(code);
    const auto utf8 = [](char32_t code) {
        std::string bytes;
        if (code < 0x80) {
            bytes += static_cast<char>(code);
        } else if (code < 0x800) {
            bytes += static_cast<char>(0xC0 | code >> 6);
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += static_cast<char>(0xE0 | code >> 12);
            bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | code >> 18);
            bytes += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        }
        return bytes;
    };
    for (const std::string base : {"", "a", "\xE2\x9D\xA4", "\xE2\x9D\xA4\xE2\x80\x8D"}) {
        // Each character on a line of its own, measured exactly once.
        std::string lines;
        std::vector<std::int64_t> exact;
        for (const char32_t code : codes) {
            const std::string line = base + utf8(code);
            exact.push_back(static_cast<std::int64_t>(
                DisplayColumns(line.data(), line.data() + line.size(), 1000)));
            lines += line + "\n";
        }
        for (std::size_t offset = 0; offset < kBlock; ++offset) {
            std::string text = std::string(offset, 'x') + "\n" + lines;
            text.resize((text.size() + kBlock - 1) / kBlock * kBlock, '\n');
            ColumnTally tally(text.data(), GetParam());
            const char* from = nullptr;  // the first line begins after the first line end
            std::int64_t deficitFrom = 0;
            std::size_t line = 0;
            int wrong = 0;
            for (const char* block = text.data(); block < text.data() + text.size();
                 block += kBlock) {
                tally.Take(block, text.data() + text.size());
                for (std::uint64_t ends = ByteBits(block, '\n'); ends != 0; ends &= ends - 1) {
                    const char* const end = block + std::countr_zero(ends);
                    const std::int64_t deficit = tally.DeficitAt(end);
                    if (from != nullptr && line < codes.size() && tally.Vouches(from) &&
                        end - from - (deficit - deficitFrom) != exact[line] && wrong++ < 5) {
                        ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(codes[line])
                                      << std::dec << " after " << ::testing::PrintToString(base)
                                      << " at offset " << offset;
                    }
                    if (from != nullptr) ++line;
                    from = end + 1;
                    deficitFrom = deficit;
                }
            }
        }
    }
}

// A piece cut inside a character hands its bytes on, and only then.
TEST(CutCharacter, KeepsACharacterCutShortForTheNextPiece) {
    const struct {
        std::string text;
        std::size_t cut;  // where the bytes handed on begin
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"ab\xC3", 2},
        {"ab\xC3\xA9", 4},
        {"a\xE6\x97", 1},
        {"a\xE6", 1},
        {"a\xE6\x97\xA5", 4},
        {"\xF0\x9F\x98", 0},
        {"\xF0\x9F\x98\x80", 4},
        {"a\x80\x80\x80", 4},  // continuation bytes without a lead stand alone
        {"a\xC3\x80\x80", 4},  // a sequence already complete
        {"a\xFF", 2},          // a byte that begins nothing
    };
    for (const auto& c : cases) {
        const char* begin = c.text.data();
        EXPECT_EQ(CutCharacter(begin, begin + c.text.size()) - begin,
                  static_cast<std::ptrdiff_t>(c.cut))
            << ::testing::PrintToString(c.text);
    }
}

// The names of the issue that found it: with Width 9 every row has the same display width.
TEST(BuildPreview, PadsUtf8SegmentsToTheSameColumns) {
    const std::string text =
        "caf\xC3\xA9\r\nna\xC3\xAFve\r\nabc\r\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n"
        "\xC3\x85ngstr\xC3\xB6m\r\nx\r\n";
    JoinOptions options;
    options.MultiLines = 2;
    options.MinWidthOn = true;
    options.MinWidth = 9;
    const PreviewLines preview = BuildPreview(text, options);
    ASSERT_EQ(preview.OutputLines.size(), 3u);
    EXPECT_EQ(preview.OutputLines[0], "caf\xC3\xA9      na\xC3\xAFve    ");
    EXPECT_EQ(preview.OutputLines[1], "abc       \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E   ");
    EXPECT_EQ(preview.OutputLines[2], "\xC3\x85ngstr\xC3\xB6m  x        ");
    for (const std::string& line : preview.OutputLines) EXPECT_EQ(Columns(line), 19u) << line;
}

// A beginning of whole grapheme clusters: CR LF and a letter with its mark are never parted.
TEST(ClustersWithin, KeepsClustersWhole) {
    const struct {
        std::string text;
        std::size_t limit, bytes, characters;
        bool whole;
    } cases[] = {
        {"abc", 3, 3, 3, true},      {"abcd", 3, 3, 3, false},     {"ab\r\nc", 3, 2, 2, false},
        {"ab\r\nc", 4, 4, 4, false}, {"ae\u0301", 2, 1, 1, false}, {"\xFF\xFE", 1, 1, 1, false},
        {"", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        const Clusters got = ClustersWithin(c.text, c.limit);
        EXPECT_EQ(got.bytes, c.bytes) << c.text << " " << c.limit;
        EXPECT_EQ(got.characters, c.characters) << c.text << " " << c.limit;
        EXPECT_EQ(got.whole, c.whole) << c.text << " " << c.limit;
    }
}

}  // namespace
}  // namespace plaitrex
