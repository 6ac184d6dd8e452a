#include "engine/join.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/field_writer.h"
#include "engine/input_text.h"
#include "engine/join_pass.h"
#include "engine/preview.h"
#include "tests/support/reference_model.h"
#include "tests/support/temp_dir.h"

namespace plaitrex {
namespace {

using namespace std::string_view_literals;
using namespace std::string_literals;

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The segment rules: CR and CR LF end a segment, a lone LF does not; with LF line ends, LF and
// CR LF end one, a lone CR does not.
TEST(NextSegment, CutsAtItsLineEnds) {
    using enum LineEnds;
    const struct {
        const char* text;
        std::int64_t position;
        LineEnds ends;
        const char* segment;
        std::int64_t next;
        bool ended;
    } cases[] = {
        {"a\r\nb", 1, CR, "a", 4, true},
        {"a\r\nb", 4, CR, "b", 5, false},
        {"a\rb", 1, CR, "a", 3, true},
        {"x\r\r\ny", 3, CR, "", 5, true},
        {"a\nb\r\n", 1, CR, "a\nb", 6, true},
        {"a\nb", 1, CR, "a\nb", 4, false},
        {"a\r", 1, CR, "a", 3, true},
        {"\r\n\r\n", 3, CR, "", 5, true},
        {"ab", 3, CR, "", 3, false},
        {"ab", 9, CR, "", 3, false},
        {"", 1, CR, "", 1, false},
        {"a\r\n", 3, CR, "\n", 4, false},
        {"a\nb", 1, LF, "a", 3, true},
        {"a\r\nb", 1, LF, "a", 4, true},
        {"a\rb\n", 1, LF, "a\rb", 5, true},
        {"x\r\r\ny", 1, LF, "x\r", 5, true},
        {"\n\n", 2, LF, "", 3, true},
        {"a\r", 1, LF, "a\r", 3, false},
        {"\r\n", 1, LF, "", 3, true},
        {"ab", 3, LF, "", 3, false},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        const std::string shown = ::testing::PrintToString(text) + " @" +
                                  std::to_string(c.position) + (c.ends == LF ? " LF" : " CR");
        const Segment s =
            NextSegment(text, static_cast<std::int64_t>(text.size()), c.position, c.ends);
        EXPECT_EQ(s.Text, c.segment) << shown;
        EXPECT_EQ(s.Next, c.next) << shown;
        EXPECT_EQ(s.Ended, c.ended) << shown;
    }
}

JoinOptions Options(const std::string& output) {
    JoinOptions options;
    options.MultiLines = 2;
    options.SpacePad = false;
    options.OutputFileName = output;
    return options;
}

class RunJoinTest : public ::testing::Test {
protected:
    std::string Join(const std::string& text, const JoinOptions& options) {
        counters = RunJoin(text, static_cast<std::int64_t>(text.size()), options, total);
        return ReadFile(options.OutputFileName);
    }

    enum class Way { kWhole, kCopied, kStable, kRewritable };
    // The pass's output and counts, the text handed over whole, or in pieces of 1 to longest bytes:
    // copied into a reader's buffer (after the bytes to see again), lying in the text, or copied
    // and the pass's to write over.
    // separators: in turn between the segments, in place of the options' one
    std::string JoinInPieces(const std::string& text, const JoinOptions& options, Way way,
                             std::mt19937& random, std::size_t longest = 7,
                             const std::vector<std::string>& separators = {}) {
        OutputFile file(out, false);
        JoinPlan plan = PlanOf(options);
        if (!separators.empty()) plan.separators = separators;
        JoinPass pass(plan, file, {}, nullptr,
                      way == Way::kStable       ? Pieces::kStable
                      : way == Way::kRewritable ? Pieces::kRewritable
                                                : Pieces::kPassing);
        const char* rest;
        const char* end;
        std::string buffer;
        const bool copied = way == Way::kCopied || way == Way::kRewritable;
        if (way == Way::kWhole) {
            end = text.data() + text.size();
            rest = pass.Take(text.data(), end, true);
        } else {
            std::size_t at = 0;  // where the bytes not yet handed over begin
            for (std::size_t next = 0; next < text.size();) {
                next = std::min(text.size(), next + 1 + random() % longest);
                const char* from;
                if (copied) {
                    buffer.assign(text, at, next - at);
                    from = buffer.data();
                } else {
                    from = text.data() + at;
                }
                at += static_cast<std::size_t>(pass.Take(from, from + (next - at), false) - from);
            }
            buffer.assign(text, at);
            const char* const from = copied ? buffer.data() : text.data() + at;
            end = from + (text.size() - at);
            rest = pass.Take(from, end, true);
        }
        const JoinCounters counted = pass.Finish(rest, end);
        file.Commit();
        return ReadFile(out) + "|" + std::to_string(counted.LinesIn) + "|" +
               std::to_string(counted.LinesOut);
    }

    TempDir dir;
    std::string out = dir / "out.txt";
    std::int64_t total = 7;
    JoinCounters counters;
};

// Worked examples and the edges of the text: how the last line is completed, what ends a
// segment, how padding and the separator apply to empty segments.
TEST_F(RunJoinTest, WritesTheMergedLines) {
    const std::string abc = "a\r\nb\r\nc\r\n";
    const struct {
        const char* name;
        std::string text;
        int count;
        bool spacePad;
        int width;  // 0: MinWidthOn clear
        std::string bytes;
        std::int64_t linesOut;
    } cases[] = {
        {"pairs with space", abc, 2, true, 0, "a b\r\nc \r\n", 2},
        {"pairs padded", abc, 2, false, 3, "a  b  \r\nc     \r\n", 2},
        {"one per line", abc, 1, false, 0, "a\r\nb\r\nc\r\n", 3},
        {"empty text", "", 2, true, 0, " \r\n", 1},
        {"empty text padded", "", 2, true, 2, "     \r\n", 1},
        {"no CR, N=1", "abc", 1, false, 0, "abc\r\n", 1},
        {"no CR, N=3", "abc", 3, true, 0, "abc  \r\n", 1},
        {"last line unended", "a\r\nb", 1, false, 0, "a\r\nb\r\n", 2},
        {"CR LF CR LF is an empty segment", "a\r\n\r\nb\r\n", 3, true, 2, "a     b \r\n", 1},
        {"lone CR", "a\rb\r", 2, false, 0, "ab\r\n", 1},
        {"CR CR LF", "x\r\r\ny\r\n", 3, true, 0, "x  y\r\n", 1},
        {"LF only is one segment", "a\nb\nc\n", 2, true, 0, "a\nb\nc\n \r\n", 1},
        {"width 0 pads nothing", abc, 1, false, -1, "a\r\nb\r\nc\r\n", 3},
        {"long segments stay whole", "abcdef\r\n", 1, false, 3, "abcdef\r\n", 1},
        {"only a line end", "\r\n", 2, true, 0, " \r\n", 1},
        {"NUL and high bytes pass", std::string("\0\xFF\r\n", 4), 1, false, 0,
         std::string("\0\xFF\r\n", 4), 1},
    };
    for (const auto& c : cases) {
        JoinOptions options = Options(out);
        options.MultiLines = static_cast<std::int16_t>(c.count);
        options.SpacePad = c.spacePad;
        options.MinWidthOn = c.width != 0;
        options.MinWidth = static_cast<std::int16_t>(c.width);
        EXPECT_EQ(Join(c.text, options), c.bytes) << c.name;
        EXPECT_EQ(counters.LinesOut, c.linesOut) << c.name;
        EXPECT_EQ(counters.LinesIn, c.count * c.linesOut) << c.name;
        EXPECT_EQ(total, c.linesOut) << c.name;
    }
}

// Rows for a spreadsheet: the separator of choice stands between the segments, and with quoting
// a segment that holds the separator, a double quote or a line end is a quoted CSV field; the
// preview shows each merged line as the join writes it.
TEST_F(RunJoinTest, SeparatorsAndCsvFields) {
    // three records of two fields: a plain one, one with what the separator may be, one with a
    // double quote and an empty field, one with an LF inside (a CR ends its segment)
    const std::string text = "a\r\nb c\r\nx,y;z\r\n\tt\r\nsay \"hi\"\r\n\r\nl\nf\r\n\xC3\xA9\r\n";
    const struct {
        std::string separator;
        bool quote;
        int width;
        std::string bytes;
    } cases[] = {
        {" ", false, 0, "a b c\r\nx,y;z \tt\r\nsay \"hi\" \r\nl\nf \xC3\xA9\r\n"},
        {" ", true, 0, "a \"b c\"\r\nx,y;z \tt\r\n\"say \"\"hi\"\"\" \r\n\"l\nf\" \xC3\xA9\r\n"},
        {"\t", true, 0,
         "a\tb c\r\nx,y;z\t\"\tt\"\r\n\"say \"\"hi\"\"\"\t\r\n\"l\nf\"\t\xC3\xA9\r\n"},
        {",", false, 0, "a,b c\r\nx,y;z,\tt\r\nsay \"hi\",\r\nl\nf,\xC3\xA9\r\n"},
        {",", true, 0, "a,b c\r\n\"x,y;z\",\tt\r\n\"say \"\"hi\"\"\",\r\n\"l\nf\",\xC3\xA9\r\n"},
        {";", true, 0, "a;b c\r\n\"x,y;z\";\tt\r\n\"say \"\"hi\"\"\";\r\n\"l\nf\";\xC3\xA9\r\n"},
        {"y;", true, 0,
         "ay;b c\r\n\"x,y;z\"y;\tt\r\n\"say \"\"hi\"\"\"y;\r\n\"l\nf\"y;\xC3\xA9\r\n"},
        {"\xE2\x86\x92", true, 0,
         "a\xE2\x86\x92"
         "b c\r\nx,y;z\xE2\x86\x92\tt\r\n\"say \"\"hi\"\"\"\xE2\x86\x92\r\n"
         "\"l\nf\"\xE2\x86\x92\xC3\xA9\r\n"},
        // padding first, then the quotes around the padded field
        {",", true, 4,
         "a   ,b c \r\n\"x,y;z\",\tt  \r\n\"say \"\"hi\"\"\",    \r\n\"l\nf \",\xC3\xA9   \r\n"},
        {" ", true, 4,
         "\"a   \" \"b c \"\r\nx,y;z \"\tt  \"\r\n\"say \"\"hi\"\"\" \"    \"\r\n"
         "\"l\nf \" \"\xC3\xA9   \"\r\n"},
    };
    for (const auto& c : cases) {
        JoinOptions options = Options(out);
        options.MultiLines = 2;
        options.SpacePad = true;
        options.Separator = c.separator;
        options.QuoteFields = c.quote;
        options.MinWidthOn = c.width > 0;
        options.MinWidth = static_cast<std::int16_t>(c.width);
        const std::string shown =
            ::testing::PrintToString(c.separator) + (c.quote ? " quoted" : "");
        EXPECT_EQ(Join(text, options), c.bytes) << shown;
        std::string previewed;
        for (const std::string& line : BuildPreview(text, options).OutputLines) {
            previewed += line + "\r\n";
        }
        EXPECT_EQ(previewed, c.bytes) << shown;
        // with nothing between the segments there are no fields to quote
        options.SpacePad = false;
        options.MinWidthOn = false;
        EXPECT_EQ(Join(text, options), "ab c\r\nx,y;z\tt\r\nsay \"hi\"\r\nl\nf\xC3\xA9\r\n")
            << shown;
    }
    // With LF line ends a lone CR is inside a segment, and a quoted field keeps it.
    JoinOptions options = Options(out);
    options.UnixLF = true;
    options.SpacePad = true;
    options.Separator = ",";
    options.QuoteFields = true;
    EXPECT_EQ(Join("a\rb\nc\r\nd,e\n", options), "\"a\rb\",c\n\"d,e\",\n");
}

// The join finds segments a block at a time, at CR or, with UnixLF, at LF, and measures padded
// ones by the characters of each block; line ends and characters at every offset of a block,
// runs of CRs and LFs, segments far longer than the output buffer or than a block and texts of
// every small length must still give exactly what the plain model gives.
TEST_F(RunJoinTest, MatchesTheStepByStepJoinOnRandomTexts) {
    std::mt19937 random(20261215);
    const std::string_view lineEnds[] = {"\r"sv, "\n"sv};
    // with NUL and the neighbours of CR's code, which a careless byte test mistakes for CR, and
    // UTF-8 from leads of mixed widths (four bytes long too), from leads of one width and the
    // exceptions of such leads (a narrow hexagram among CJK, a combining kana mark, a BOM), and
    // characters measured with their neighbours in a cluster (a variation selector, a joiner,
    // a pictograph, a spacing mark, Hangul jamo, an emoji and its modifier, a regional
    // indicator, a keycap's digit and mark)
    // clang-format off
    const std::string_view letters[] = {
        "a"sv, "b"sv, " "sv, "\0"sv, "\x0C"sv, "\x0E"sv,
        "\xC3\xA9"sv, "\xCC\x81"sv, "\xE0\xA4\x95"sv, "\xE2\x80\x94"sv, "\xF0\x9F\x98\x80"sv,
        "\xE6\x97\xA5"sv, "\xE4\xB8\xAD"sv, "\xE3\x81\x82"sv, "\xED\x95\x9C"sv,
        "\xE4\xB7\x80"sv, "\xE3\x82\x99"sv, "\xEF\xBB\xBF"sv, "\xEF\xBC\xA1"sv,
        "\xEF\xB8\x8F"sv, "\xE2\x80\x8D"sv, "\xE2\x98\xBA"sv, "\xE0\xA4\xBF"sv,
        "\xE1\x84\x92"sv, "\xE1\x85\xA1"sv, "\xE1\x86\xAB"sv, "\xF0\x9F\x91\x8D"sv,
        "\xF0\x9F\x8F\xBD"sv, "\xF0\x9F\x87\xAB"sv, "1"sv, "\xE2\x83\xA3"sv};
    // clang-format on
    // and bytes that are no character of a sequence: lone continuation bytes and leads,
    // surrogates, overlong forms, sequences cut short
    const std::string_view broken[] = {"\x8D",     "\xFF",     "\xFF\x80",     "\xC3",
                                       "\xC0\xAF", "\xEE\x80", "\xED\xA0\x80", "\xE0\x9F\xBF",
                                       "\xE6\x97", "\xEF\xBB"};
    constexpr int kWidths[] = {-1, 0, 1, 3, 8, 20, 70};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int size = round < 200 ? round : std::uniform_int_distribution<>(0, 5000)(random);
        // a line end one letter in 3, or in 40 for lines that run over several blocks; a
        // broken character one in 4, or so rare that most blocks have none
        const int lineEvery = round % 4 == 3 ? 40 : 3, brokenEvery = round % 3 == 0 ? 4 : 300;
        const auto pick = [&](const auto& from) {
            return from[std::uniform_int_distribution<std::size_t>(0, std::size(from) - 1)(random)];
        };
        for (int i = 0; i < size; ++i) {
            const auto one = [&](int every) {
                return std::uniform_int_distribution<>(1, every)(random) == 1;
            };
            text += one(lineEvery)     ? pick(lineEnds)
                    : one(brokenEvery) ? pick(broken)
                                       : pick(letters);
        }
        if (round % 50 == 7) text.insert(text.size() / 2, std::string(700000, 'L'));
        JoinOptions options = Options(out);
        options.MultiLines = static_cast<std::int16_t>(1 + round % 4);
        options.SpacePad = round % 2 == 0;
        options.MinWidthOn = round % 3 != 1;
        options.MinWidth = static_cast<std::int16_t>(kWidths[round % std::size(kWidths)]);
        options.UnixLF = round % 5 < 2;
        // one round in seven of each way of records of any length
        options.Records = round % 7 == 5   ? RecordRule::Blank
                          : round % 7 == 6 ? RecordRule::Start
                                           : RecordRule::Lines;
        options.RecordStart = "^[ab]";
        const int width = options.MinWidthOn ? options.MinWidth : 0;
        const reference::Joined expected =
            options.Records == RecordRule::Lines
                ? reference::Join(text, options.MultiLines, options.SpacePad, width, options.UnixLF)
                : reference::JoinRecords(text, options.Records == RecordRule::Blank,
                                         options.RecordStart, options.SpacePad, width,
                                         options.UnixLF);
        ASSERT_EQ(Join(text, options), expected.bytes) << "round " << round;
        EXPECT_EQ(counters.LinesIn, expected.linesIn) << "round " << round;
        EXPECT_EQ(counters.LinesOut, expected.linesOut) << "round " << round;
    }
}

// Records of any length: ending at a blank line (awk's paragraph mode), or starting at a line
// the pattern matches; over LF, CR and CR LF text, with the options that shape a segment.
TEST_F(RunJoinTest, RecordsOfAnyLength) {
    const struct {
        const char* name;
        RecordRule records;
        std::string pattern, text;  // the text with LF line ends
        std::string separator;      // "" : no SpacePad
        bool quote;
        int width;
        std::string lines;  // with LF line ends
        std::int64_t in, out;
    } cases[] = {
        {"blank runs at the start, middle and end; spaces and tabs are blank", RecordRule::Blank,
         "", "\n\na\nb\n\n\nc\n \t\nd\ne\n\n", " ", false, 0, "a b\nc\nd e\n", 11, 3},
        {"no blank line, no last line end", RecordRule::Blank, "", "a\nb\nc", " ", false, 0,
         "a b c\n", 3, 1},
        {"an empty text", RecordRule::Blank, "", "", " ", false, 0, "", 0, 0},
        {"blank lines only", RecordRule::Blank, "", "\n \n\t\n", " ", false, 0, "", 3, 0},
        {"width, a separator and quoting", RecordRule::Blank, "", "a,b\nc\n\nd\n", ",", true, 3,
         "\"a,b\",c  \nd  \n", 4, 2},
        {"lines before the first match", RecordRule::Start, "^#", "pre\n#1\nx\n#2\n#3\ny\nz\n", " ",
         false, 0, "pre\n#1 x\n#2\n#3 y z\n", 7, 4},
        {"a match on the first line", RecordRule::Start, "^#", "#1\na\n", " ", false, 0, "#1 a\n",
         2, 1},
        {"no match at all", RecordRule::Start, "^#", "a\nb\n", "", false, 0, "ab\n", 2, 1},
        {"blank lines are segments", RecordRule::Start, "^#", "#1\n\nb\n", " ", false, 0, "#1  b\n",
         3, 1},
        {"a match anywhere in the line", RecordRule::Start, "ERROR", "x\nan ERROR\ny\n", " ", false,
         0, "x\nan ERROR y\n", 3, 2},
        {"an empty text", RecordRule::Start, "x", "", " ", false, 0, "", 0, 0},
        {"quoted records of one empty field", RecordRule::Start, "^\\d", "\n1\n\n2\n\n", ",", true,
         0, "\"\"\n1,\n2,\n", 5, 3},
        {"every line a record, quoted", RecordRule::Start, "^", "a\n\nb", ",", true, 0,
         "a\n\"\"\nb\n", 3, 3},
    };
    const auto withEnds = [](std::string text, const std::string& end) {
        std::string out;
        for (const char c : text) out += c == '\n' ? end : std::string(1, c);
        return out;
    };
    for (const auto& c : cases) {
        for (const std::string end : {"\n", "\r", "\r\n"}) {
            JoinOptions options = Options(out);
            options.Records = c.records;
            options.RecordStart = c.pattern;
            options.SpacePad = !c.separator.empty();
            options.Separator = c.separator;
            options.QuoteFields = c.quote;
            options.MinWidthOn = c.width > 0;
            options.MinWidth = static_cast<std::int16_t>(c.width);
            options.UnixLF = end == "\n";
            const std::string shown = std::string(c.name) + " " + ::testing::PrintToString(end);
            EXPECT_EQ(Join(withEnds(c.text, end), options),
                      withEnds(c.lines, options.UnixLF ? "\n" : "\r\n"))
                << shown;
            EXPECT_EQ(counters.LinesIn, c.in) << shown;
            EXPECT_EQ(counters.LinesOut, c.out) << shown;
        }
    }
}

// Nothing is left out of a large text: more than 99999 lines, and wide padding.
TEST_F(RunJoinTest, WritesTheWholeOfALargeText) {
    std::string text;
    for (int i = 0; i < 250000; ++i) text += std::to_string(i) + "\r\n";
    JoinOptions options = Options(out);
    options.MultiLines = 2;
    options.SpacePad = true;
    EXPECT_EQ(Join(text, options), reference::Join(text, 2, true, 0).bytes);
    EXPECT_EQ(counters.LinesOut, 125000);

    options.MinWidthOn = true;
    options.MinWidth = 32767;
    options.MultiLines = 1;
    const std::string padded = Join("a\r\nb", options);
    const std::string spaces(32766, ' ');
    EXPECT_EQ(padded,
              std::string("a").append(spaces).append("\r\nb").append(spaces).append("\r\n"));
}

TEST_F(RunJoinTest, AMillionEmptySegments) {
    std::string text;
    for (int i = 0; i < 1000000; ++i) text += "\r\n";
    JoinOptions options = Options(out);
    options.SpacePad = true;
    options.MinWidthOn = true;
    options.MinWidth = 2;
    EXPECT_EQ(Join(text, options), reference::Join(text, 2, true, 2).bytes);
    EXPECT_EQ(counters.LinesOut, 500000);
}

TEST_F(RunJoinTest, UsesOnlyTheLoadedLength) {
    const std::string text = "a\r\nb\r\nleft from an earlier file";
    RunJoin(text, 6, Options(out), total);
    EXPECT_EQ(ReadFile(out), "ab\r\n");
    RunJoin(text, 0, Options(out), total);
    EXPECT_EQ(ReadFile(out), "\r\n");
}

// With Tran to, the loaded text is translated first and joined as translated; the caller gets
// that text to keep. A cancel while it translates leaves the caller's text and the file as they
// were.
TEST_F(RunJoinTest, TranslatesTheLoadedTextFirstAndHandsItBack) {
    JoinOptions options = Options(out);
    options.TranTo = true;
    options.TranChar = "#";
    const std::string text = "a\tb\r\nc\xC3\xA9\r\n\t left from an earlier file";
    std::string translated;
    RunJoin(text, 10, options, total, {}, {}, &translated);
    EXPECT_EQ(translated, "a#b\r\nc#\r\n");
    EXPECT_EQ(ReadFile(out), "a#bc#\r\n");

    WriteFile(out, "old");
    translated = "kept";
    std::atomic<bool> cancel{false};
    JoinProgress progress;
    progress.Cancel = &cancel;
    progress.TextTranslated = [&](std::int64_t) { cancel = true; };
    const std::string tabs(100000, '\t');
    EXPECT_THROW(RunJoin(tabs, static_cast<std::int64_t>(tabs.size()), options, total, progress, {},
                         &translated),
                 RunCancelled);
    EXPECT_EQ(translated, "kept");
    EXPECT_EQ(ReadFile(out), "old");
}

// Appending keeps the old bytes exactly and the total runs on; writing anew resets it first.
TEST_F(RunJoinTest, AppendOrAnewAndTheRunningTotal) {
    int resets = 0;
    JoinProgress progress;
    progress.TotalReset = [&] {
        ++resets;
        EXPECT_EQ(total, 0);
    };
    JoinOptions options = Options(out);
    options.AppendFile = true;
    const std::string appended = dir / "new.txt";
    options.OutputFileName = appended;
    RunJoin("a\r\nb\r\n", 6, options, total, progress);  // creates the file
    EXPECT_EQ(ReadFile(appended), "ab\r\n");
    EXPECT_EQ(total, 8);

    WriteFile(out, "old");
    options.OutputFileName = out;
    RunJoin("a\r\nb\r\nc\r\nd", 10, options, total, progress);
    EXPECT_EQ(ReadFile(out), "oldab\r\ncd\r\n");
    EXPECT_EQ(total, 10);
    EXPECT_EQ(resets, 0);

    options.AppendFile = false;
    RunJoin("a\r\nb\r\nc\r\n", 9, options, total, progress);
    EXPECT_EQ(ReadFile(out), "ab\r\nc\r\n");
    EXPECT_EQ(total, 2);
    EXPECT_EQ(resets, 1);
}

// While a join runs, a file written anew is still the old one, whole; a join stopped half-way
// by its caller (an exception from its progress, as a cancel is) leaves the folder as it was,
// with no temporary file.
TEST_F(RunJoinTest, AFileIsReplacedOnlyByACompleteOne) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "a line of text\r\n";  // several buffers' worth
    const std::string old = "the user's own\r\nlast line";
    const struct {
        const char* output;
        bool existed, append;
    } cases[] = {
        {"no file before", false, false},
        {"a file before", true, false},
        {"append", true, true},
        {"append to no file", false, true},
    };
    struct Stopped {};
    for (const auto& c : cases) {
        std::filesystem::remove(out);
        if (c.existed) WriteFile(out, old);
        const auto before = test::FolderContents(dir.path());
        JoinOptions options = Options(out);
        options.AppendFile = c.append;
        JoinProgress progress;
        progress.LineReady = [&](const JoinCounters& now) {
            if (now.LinesOut < 40000) return;
            if (!c.append) {
                EXPECT_EQ(test::FolderContents(dir.path()).count("out.txt"), c.existed ? 1u : 0u);
                if (c.existed) {
                    EXPECT_EQ(ReadFile(out), old) << c.output;
                }
            }
            throw Stopped{};
        };
        EXPECT_THROW(
            RunJoin(text, static_cast<std::int64_t>(text.size()), options, total, progress),
            Stopped)
            << c.output;
        EXPECT_EQ(test::FolderContents(dir.path()), before) << c.output;
    }
}

// A cancel, however early or late it comes, stops the join with the folder as it was: the old
// file whole and no temporary file, or an appended file cut back to its old bytes. The text
// is taken in pieces, so a cancel is heard within a single long line too.
TEST_F(RunJoinTest, ACancelLeavesTheFolderAsItWas) {
    const std::string old = "the user's own\r\nlast line";
    std::string lines;
    for (int i = 0; i < 700000; ++i) lines += "a line of text\r\n";
    const struct {
        const char* text;
        std::string bytes;
        std::int64_t lastLine;
    } texts[] = {{"many lines", lines, 350000}, {"one long line", std::string(10'000'000, 'x'), 1}};
    enum When { kAtTheStart, kInTheMiddle, kAtTheEnd };
    for (const auto& t : texts) {
        for (const When when : {kAtTheStart, kInTheMiddle, kAtTheEnd}) {
            for (const bool append : {false, true}) {
                const std::string shown =
                    std::string(t.text) + ", " + std::to_string(when) + (append ? ", append" : "");
                WriteFile(out, old);
                const auto before = test::FolderContents(dir.path());
                std::atomic<bool> cancel{when == kAtTheStart};
                int pieces = 0;
                JoinProgress progress;
                progress.Cancel = &cancel;
                progress.TextTaken = [&](std::int64_t) {
                    ++pieces;
                    if (when == kInTheMiddle) cancel = true;
                };
                progress.LineReady = [&](const JoinCounters& now) {
                    if (when == kAtTheEnd && now.LinesOut == t.lastLine) cancel = true;
                };
                JoinOptions options = Options(out);
                options.AppendFile = append;
                const auto size = static_cast<std::int64_t>(t.bytes.size());
                EXPECT_THROW(RunJoin(t.bytes, size, options, total, progress), RunCancelled)
                    << shown;
                EXPECT_EQ(test::FolderContents(dir.path()), before) << shown;
                if (when == kInTheMiddle) {
                    EXPECT_EQ(pieces, 1) << shown;  // heard before the next piece
                }
            }
        }
    }
}

// A cancel says what became of the output, and whether it is as it was before: not where the
// run's bytes stay, next to what another program appended meanwhile or written in place.
TEST_F(RunJoinTest, ACancelSaysWhetherTheOutputIsAsBefore) {
    std::string lines;
    for (int i = 0; i < 700000; ++i) lines += "a line of text\r\n";
    const struct {
        const char* output;
        bool append, another;
        std::string words;
        bool asBefore;
    } cases[] = {
        {"anew", false, false, "the file was left as it was", true},
        {"appended", true, false, "the file was cut back to its length before", true},
        {"appended by another too", true, true, "are a partial join", false},
        {"/dev/null", false, false, "the file is incomplete", false},
    };
    for (const auto& c : cases) {
        const bool device = c.output[0] == '/';
        WriteFile(out, "old\r\n");
        std::atomic<bool> cancel{false};
        JoinProgress progress;
        progress.Cancel = &cancel;
        progress.TextTaken = [&](std::int64_t) {
            if (c.another && !cancel) {
                const int fd = ::open(out.c_str(), O_WRONLY | O_APPEND);
                ASSERT_EQ(::write(fd, "theirs\r\n", 8), 8);
                ::close(fd);
            }
            cancel = true;
        };
        JoinOptions options = Options(device ? c.output : out);
        options.AppendFile = c.append;
        try {
            RunJoin(lines, static_cast<std::int64_t>(lines.size()), options, total, progress);
            ADD_FAILURE() << c.output << ": not cancelled";
        } catch (const RunCancelled& cancelled) {
            EXPECT_TRUE(cancelled.Undone().ends_with(c.words))
                << c.output << ": " << cancelled.Undone();
            EXPECT_EQ(cancelled.Ending().asBefore, c.asBefore) << c.output;
        }
    }
}

// A file appended to and renamed during the run (a log rotated) is the one cut back after a
// cancel; the new file under the name is not touched.
TEST_F(RunJoinTest, ARotatedAppendIsCutBackNotTheNewFile) {
    std::string lines;
    for (int i = 0; i < 700000; ++i) lines += "a line of text\r\n";
    WriteFile(out, "old\r\n");
    const std::string rotated = dir / "rotated.txt";
    std::atomic<bool> cancel{false};
    JoinProgress progress;
    progress.Cancel = &cancel;
    progress.TextTaken = [&](std::int64_t) {
        if (cancel) return;
        std::filesystem::rename(out, rotated);
        WriteFile(out, "new\r\n");
        cancel = true;
    };
    JoinOptions options = Options(out);
    options.AppendFile = true;
    EXPECT_THROW(RunJoin(lines, static_cast<std::int64_t>(lines.size()), options, total, progress),
                 RunCancelled);
    EXPECT_EQ(test::ReadFile(rotated), "old\r\n");
    EXPECT_EQ(test::ReadFile(out), "new\r\n");
}

// The output's folder is held from the start: a run whose working folder changes meanwhile
// still writes, names and replaces the file in the folder it was given.
TEST_F(RunJoinTest, TheOutputsFolderIsHeldNotTheWorkingFolder) {
    const auto here = std::filesystem::current_path();
    std::filesystem::create_directory(dir / "given");
    std::filesystem::create_directory(dir / "elsewhere");
    for (const bool existed : {false, true}) {
        std::filesystem::remove(dir / "given/out.txt");
        if (existed) WriteFile(dir / "given/out.txt", "old\r\n");
        std::filesystem::current_path(dir / "given");
        JoinProgress progress;
        progress.LineReady = [&](const JoinCounters&) {
            std::filesystem::current_path(dir / "elsewhere");
        };
        RunJoin("a\r\nb\r\n", 6, Options("out.txt"), total, progress);
        std::filesystem::current_path(here);
        EXPECT_EQ(ReadFile(dir / "given/out.txt"), "ab\r\n") << existed;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere")) << existed;
        EXPECT_EQ(test::FolderContents(dir / "given").size(), 1u) << existed;
    }
}

// A line is held only where its rule must see it whole, and never copied past the bound: a
// pattern's line (but where an anchored pattern tells by its beginning), a field whose quoting
// is undecided and a blank beginning fail the run past it, naming the line; every N lines and a
// record's line that is not blank go through whatever their length. The text is handed over in
// pieces, copied, or lying in memory (stable), where a line is held where it lies and the bound
// does not apply.
TEST_F(RunJoinTest, ALineIsHeldOnlyAsFarAsItsRuleNeeds) {
    constexpr std::size_t kBound = 1'000'000;
    constexpr std::size_t kPiece = 65536;
    const std::string longLine(3 * kBound, 'a');
    std::string quotedLine = longLine;
    quotedLine.front() = '"';
    const struct {
        const char* name;
        RecordRule records;
        bool quote;
        std::string line;     // the second line of the text
        std::string failure;  // empty: the run completes
        std::string pattern = "#";
    } cases[] = {
        {"every N lines", RecordRule::Lines, false, longLine, ""},
        {"a blank line's records", RecordRule::Blank, false, longLine, ""},
        {"a pattern's records", RecordRule::Start, false, longLine,
         "line 2 is longer than 0.001 GB, the most a pattern is matched on"},
        {"an anchored pattern, told by the beginning", RecordRule::Start, false, longLine, "",
         "^#"},
        {"an anchored pattern that needs the end", RecordRule::Start, false, longLine,
         "line 2 is longer than 0.001 GB, the most a pattern is matched on", "^a+$"},
        {"a quoted field, held in a temporary file", RecordRule::Lines, true, longLine, ""},
        {"a field quoted at once", RecordRule::Lines, true, quotedLine, ""},
        {"a line of spaces", RecordRule::Blank, false, std::string(3 * kBound, ' ') + "x",
         "line 2 is longer than 0.001 GB, the most a blank line is looked at"},
    };
    for (const auto& c : cases) {
        for (const bool stable : {false, true}) {
            const std::string shown = std::string(c.name) + (stable ? ", stable" : "");
            const std::string text = "x\n" + c.line + "\ny\n";
            JoinOptions options = Options(out);
            options.UnixLF = true;
            options.Records = c.records;
            options.RecordStart = c.pattern;
            options.QuoteFields = c.quote;
            options.SpacePad = true;
            options.Separator = ",";
            try {
                OutputFile file(out, false);
                JoinPass pass(PlanOf(options), file, {}, nullptr,
                              stable ? Pieces::kStable : Pieces::kPassing, kBound);
                // Each piece begins where the one before left bytes to see again.
                const char* piece = text.data();
                const char* const end = text.data() + text.size();
                std::string copy;
                while (end - piece > static_cast<std::ptrdiff_t>(kPiece)) {
                    copy.assign(piece, kPiece);  // a reader's buffer, written over each time
                    const char* const from = stable ? piece : copy.data();
                    piece += pass.Take(from, from + kPiece, false) - from;
                }
                copy.assign(piece, end);
                const char* const from = stable ? piece : copy.data();
                pass.Finish(pass.Take(from, from + copy.size(), true), from + copy.size());
                file.Commit();
                EXPECT_TRUE(stable || c.failure.empty()) << shown;
            } catch (const LineFailure& failure) {
                EXPECT_FALSE(stable) << shown;
                EXPECT_EQ(failure.what(), c.failure) << shown;
            }
            if (stable || c.failure.empty()) {
                const std::string written = ReadFile(out);
                EXPECT_NE(written.find(c.line.substr(c.line.size() - 10)), std::string::npos)
                    << shown;
                EXPECT_GE(written.size(), text.size()) << shown;
            }
        }
    }
    // Told by its beginning that it starts a record, a line longer than a piece of the window's
    // join ends the record before it.
    JoinOptions start = Options(out);
    start.UnixLF = true;
    start.Records = RecordRule::Start;
    start.RecordStart = "^#";
    start.SpacePad = true;
    start.Separator = ",";
    std::string hashed(std::size_t{5} << 20, 'a');
    hashed.front() = '#';
    const std::string text = std::string("x\n").append(hashed).append("\ny\n");
    EXPECT_TRUE(Join(text, start) == std::string("x\n").append(hashed).append(",y\n"));
}

// The window's text keeps a byte-order mark where it begins; appended to a file that holds text
// already, the join leaves it out.
TEST_F(RunJoinTest, AByteOrderMarkIsNotAppendedMidFile) {
    JoinOptions options = Options(out);
    options.AppendFile = true;
    const std::string text =
        "\xEF\xBB\xBF"
        "a\r\nb\r\n";
    EXPECT_EQ(Join(text, options), text.substr(0, 4) + "b\r\n");
    EXPECT_EQ(Join(text, options), text.substr(0, 4) + "b\r\nab\r\n");
}

// The window's road for a text in another encoding: loaded into UTF-8 (its line ends noted in
// the text as it is then), joined, written back in its encoding with its byte-order mark but in
// the middle of a file appended to; a separator or fill character the encoding cannot hold,
// and appending to a file of another encoding, refused before the output is touched.
TEST_F(RunJoinTest, AnotherEncodingIsLoadedJoinedAndWrittenBack) {
    const std::string utf16 =
        "\xFF\xFE"
        "C\0a\0f\0\xE9\0\n\0x\0\n\0"s;
    const std::string cp1252 = "Caf\xE9\r\nx\r\n";
    const struct {
        std::string bytes;
        const char* encoding;
        std::string utf8, written, appended;
    } cases[] = {
        {utf16, "UTF-16LE",
         "\xEF\xBB\xBF"
         "Café\nx\n",
         "\xFF\xFE"
         "C\0a\0f\0\xE9\0 \0x\0\n\0"s,
         "C\0a\0f\0\xE9\0 \0x\0\n\0"s},
        {cp1252, "windows-1252", "Café\r\nx\r\n", "Caf\xE9 x\r\n", "Caf\xE9 x\r\n"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "in.txt", c.bytes);
        std::string text;
        std::int64_t length = 0;
        LineEndMap lineEnds;
        EncodingRead read;
        ASSERT_TRUE(LoadInputText(dir / "in.txt", text, length, nullptr, {}, nullptr, &lineEnds, {},
                                  &read));
        EXPECT_EQ(read.encoding.Name(), c.encoding);
        EXPECT_EQ(text, c.utf8);
        EXPECT_EQ(lineEnds.Kinds(),
                  text.find('\r') == std::string::npos ? LineEnds::LF : LineEnds::CR);
        JoinOptions options = Options(out);
        options.UnixLF = lineEnds.Kinds() == LineEnds::LF;
        options.MultiLines = 2;
        options.SpacePad = true;
        std::filesystem::remove(out);
        EXPECT_TRUE(RunJoin(text, length, options, total, {}, read).LinesOut == 1);
        EXPECT_EQ(ReadFile(out), c.written) << c.encoding;
        options.AppendFile = true;
        RunJoin(text, length, options, total, {}, read);
        EXPECT_EQ(ReadFile(out), c.written + c.appended) << c.encoding;
    }
    // refused before anything is written
    WriteFile(dir / "in.txt", utf16);
    std::string text;
    std::int64_t length = 0;
    EncodingRead read;
    LoadInputText(dir / "in.txt", text, length, nullptr, {}, nullptr, nullptr, {}, &read);
    WriteFile(out, "kept\n");
    JoinOptions options = Options(out);
    options.SpacePad = true;
    options.Separator = "\xF0\x9F\x98\x80";
    EXPECT_NO_THROW(RunJoin(text, length, options, total, {}, read));  // UTF-16 holds any
    WriteFile(out, "kept\n");
    read = {TextEncoding::Named("ISO-8859-1")};
    EXPECT_THROW(RunJoin(text, length, options, total, {}, read), Unencodable);
    options.Separator = " ";
    options.TranTo = true;
    options.TranChar = "€";
    EXPECT_THROW(RunJoin(text, length, options, total, {}, read), Unencodable);
    EXPECT_EQ(ReadFile(out), "kept\n");
    WriteFile(out, "\xEF\xBB\xBFkept\n");
    options.TranTo = false;
    options.AppendFile = true;
    try {
        RunJoin(text, length, options, total, {}, read);
        ADD_FAILURE();
    } catch (const std::runtime_error& refused) {
        EXPECT_EQ(refused.what(), out + " is UTF-8 text; the join writes ISO-8859-1");
    }
    EXPECT_EQ(ReadFile(out), "\xEF\xBB\xBFkept\n");
}

// Records and quoted fields come out the same however the text is handed over: whole, in small
// pieces copied into a reader's buffer, in small pieces of a text that stays in memory, or in
// pieces the rows may be made over.
TEST_F(RunJoinTest, RecordsAndFieldsInPiecesAsWhole) {
    std::mt19937 random(35);
    const std::string letters[] = {"a",  " ",    "\t", ",",        "\"",           "\n",
                                   "\r", "\r\n", "#",  "\xC3\xA9", "\xE6\x97\xA5", "\xFF"};
    const auto join = [&](const std::string& text, const JoinOptions& options, Way way) {
        return JoinInPieces(text, options, way, random);
    };
    for (int round = 0; round < 600; ++round) {
        std::string text;
        for (int n = std::uniform_int_distribution<>(0, 40)(random); n > 0; --n) {
            text += letters[std::uniform_int_distribution<std::size_t>(0, 11)(random)];
        }
        JoinOptions options = Options(out);
        options.MultiLines = static_cast<std::int16_t>(1 + round % 3);
        options.Records = round % 3 == 0   ? RecordRule::Lines
                          : round % 3 == 1 ? RecordRule::Blank
                                           : RecordRule::Start;
        options.RecordStart = "^#";
        options.QuoteFields = round % 2 == 0;
        options.SpacePad = true;
        options.Separator = round % 5 == 0 ? ", " : ",";
        options.MinWidthOn = round % 4 == 0;
        options.MinWidth = 3;
        options.UnixLF = round % 7 < 3;
        const std::string whole = join(text, options, Way::kWhole);
        for (const Way way : {Way::kCopied, Way::kStable, Way::kRewritable}) {
            EXPECT_EQ(join(text, options, way), whole)
                << "round " << round << " way " << static_cast<int>(way) << " "
                << ::testing::PrintToString(text);
        }
    }
}

// A field undecided past a few MB goes on in a temporary file and comes out the same: unquoted,
// quoted by a quote after it went there, and quoted by a separator whose first byte is the last
// one held when it went there.
TEST(FieldWriterTest, AFieldOfAnyLengthComesOutAsHeldWhole) {
    struct Collected : OutputSink {
        void Take(std::string_view bytes) override { text.append(bytes); }
        std::string text;
    };
    const std::string held(FieldWriter::kHeldInMemory + 1, 'a');
    const struct {
        std::string separator, after, written;
    } cases[] = {
        {",", "aaa", held + "aaa"},
        {",", "x\"y", "\"" + held + "x\"\"y\""},
        {"ab", "b", "\"" + held + "b\""},
    };
    for (const auto& c : cases) {
        Collected collected;
        {
            OutputFile out(collected);
            const std::vector<std::string> separators{c.separator};
            FieldWriter field(out, 0, &separators, HeldText(false, HoldBound(), "a field"));
            field.Begin("");
            field.Bytes(held.data(), held.data() + held.size(), 1);
            field.Bytes(c.after.data(), c.after.data() + c.after.size(), 1);
            field.End(0, false);
            out.Flush();
        }
        EXPECT_TRUE(collected.text == c.written) << c.separator << " " << c.after;
    }
}

// Rows made over their own pieces under the LF rule: a separator of one byte or none in place of
// a line end, a CR dropped before an LF, a row's end in the next piece, the last row completed
// after the text, the line ends of a block taken at once (pieces of up to 300 bytes, a CR now
// and then, rows of more segments than a block has bytes, separators of one byte in turn); a
// separator of two bytes, which does not fit, is made as ever.
TEST_F(RunJoinTest, RowsMadeOverTheirPiecesAsWhole) {
    std::mt19937 random(45);
    // A CR LF across the edge of two blocks: the CR is dropped, whatever block the LF is in.
    JoinOptions straddled = Options(out);
    straddled.UnixLF = true;
    straddled.SpacePad = true;
    straddled.Separator = ",";
    const std::string edge = std::string(63, 'a') + "\r\nb\nc\nd\n" + std::string(100, 'e') + "\n";
    const std::string edgeJoined =
        std::string(63, 'a') + ",b\nc,d\n" + std::string(100, 'e') + ",\n";
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(JoinInPieces(edge, straddled, Way::kRewritable, random, 300),
                  edgeJoined + "|6|3");
    }
    // A CR LF in a block after blocks made in place: its CR is dropped too.
    std::string late;
    for (int i = 0; i < 40; ++i) late += "ab\ncd\n";
    late += "ef\r\ngh\n" + late;
    EXPECT_EQ(JoinInPieces(late, straddled, Way::kRewritable, random, 4096),
              JoinInPieces(late, straddled, Way::kWhole, random));
    const std::string letters[] = {"a", "bc", " ", "\n", "\n", "\xC3\xA9", "\xFF", "\r", "\r\n"};
    // rows of up to 130 segments, and blocks of nothing but line ends
    const std::int16_t counts[] = {1, 2, 3, 4, 5, 64, 65, 130};
    for (int round = 0; round < 800; ++round) {
        std::string text;
        const std::size_t kinds = round % 2 == 0 ? 9 : 7;  // every other text has no CR
        const std::size_t first = round % 10 == 9 ? 3 : 0;
        for (int n = std::uniform_int_distribution<>(0, 400)(random); n > 0; --n) {
            text += letters[std::uniform_int_distribution<std::size_t>(first, kinds - 1)(random)];
        }
        JoinOptions options = Options(out);
        options.UnixLF = true;
        options.MultiLines = counts[round % std::size(counts)];
        options.SpacePad = round % 3 != 1;
        options.Separator = round % 3 == 0 ? ";;" : ",";
        // and every other pair of texts with two separators of one byte in turn, which are not made
        // by one store
        const std::vector<std::string> separators =
            round % 4 >= 2 ? std::vector<std::string>{",", ";"} : std::vector<std::string>{};
        const std::string whole = JoinInPieces(text, options, Way::kWhole, random, 7, separators);
        EXPECT_EQ(JoinInPieces(text, options, Way::kRewritable, random, 300, separators), whole)
            << "round " << round << " " << ::testing::PrintToString(text);
    }
}

TEST_F(RunJoinTest, ReportsEveryLineWithItsCounts) {
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    JoinProgress progress;
    progress.LineReady = [&](const JoinCounters& now) {
        calls.emplace_back(now.LinesIn, now.LinesOut);
    };
    JoinOptions options = Options(out);
    options.MultiLines = 3;
    RunJoin("a\r\nb\r\nc\r\nd\r\n", 12, options, total, progress);
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{3, 1}, {6, 2}};
    EXPECT_EQ(calls, expected);
}

// A count below 1 would never end; it is refused before the file is touched.
TEST_F(RunJoinTest, RefusesACountBelowOne) {
    for (int count : {0, -1, -32768}) {
        JoinOptions options = Options(out);
        options.MultiLines = static_cast<std::int16_t>(count);
        EXPECT_THROW(RunJoin("a\r\n", 3, options, total), std::invalid_argument);
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(total, 7);
    }
}

TEST_F(RunJoinTest, AnOutputThatCannotBeOpenedChangesNothing) {
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {dir / "missing/out.txt", ENOENT},
        {dir.path().string(), EISDIR},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        JoinOptions options = Options(c.path);
        bool reset = false;
        JoinProgress progress;
        progress.TotalReset = [&] { reset = true; };
        try {
            RunJoin("a\r\n", 3, options, total, progress);
            ADD_FAILURE() << c.path << " written";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << c.path;
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
        EXPECT_EQ(total, 7);
        EXPECT_FALSE(reset);
    }
}

TEST_F(RunJoinTest, AFailedWriteIsRaised) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "line\r\n";
    try {
        RunJoin(text, static_cast<std::int64_t>(text.size()), Options("/dev/full"), total);
        ADD_FAILURE() << "a write to /dev/full succeeded";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOSPC);
    }
    EXPECT_EQ(total, 0);  // written anew: reset when opened, never grown
}

}  // namespace
}  // namespace plaitrex
