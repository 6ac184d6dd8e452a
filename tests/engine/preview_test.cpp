#include "engine/preview.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/translate.h"
#include "tests/support/reference_model.h"
#include "tests/support/temp_dir.h"

namespace plaitrex {
namespace {

using Lines = std::vector<std::string>;

JoinOptions Shape(int count, bool minWidthOn, int width, bool spacePad, bool unixLF = false) {
    JoinOptions options;
    options.MultiLines = static_cast<std::int16_t>(count);
    options.MinWidthOn = minWidthOn;
    options.MinWidth = static_cast<std::int16_t>(width);
    options.SpacePad = spacePad;
    options.UnixLF = unixLF;
    return options;
}

// The preview shows only segments ended by a CR and only completed lines.
TEST(BuildPreview, ShowsCompletedLinesOfCrEndedSegments) {
    const struct {
        const char* name;
        std::string text;
        int count;
        bool minWidthOn;
        int width;
        bool spacePad;
        Lines input, output;
    } cases[] = {
        {"incomplete line left out",
         "a\r\nb\r\nc\r\n",
         2,
         false,
         1,
         false,
         {"a", "b", "c"},
         {"ab"}},
        {"no CR", "abc", 1, false, 1, false, {}, {}},
        {"LF only", "a\nb\n", 1, false, 1, false, {}, {}},
        {"text after the last CR", "a\r\nrest", 1, false, 1, false, {"a"}, {"a"}},
        {"CR CR LF", "x\r\r\ny\r\n", 3, false, 1, false, {"x", "", "y"}, {"xy"}},
        {"padded",
         "ab\r\nabcde\r\nabcdefg\r\n",
         1,
         true,
         5,
         false,
         {"ab   ", "abcde", "abcdefg"},
         {"ab   ", "abcde", "abcdefg"}},
        {"spaced", "a\r\nb\r\nc\r\n", 3, false, 1, true, {"a", "b", "c"}, {"a b c"}},
        {"spaced and padded",
         "a\r\nb\r\nc\r\n",
         3,
         true,
         2,
         true,
         {"a ", "b ", "c "},
         {"a  b  c "}},
        {"lone CR", "a\rb\r", 2, false, 1, true, {"a", "b"}, {"a b"}},
        {"empty", "", 1, false, 1, false, {}, {}},
    };
    for (const auto& c : cases) {
        const PreviewLines p =
            BuildPreview(c.text, Shape(c.count, c.minWidthOn, c.width, c.spacePad));
        EXPECT_EQ(p.InputLines, c.input) << c.name;
        EXPECT_EQ(p.OutputLines, c.output) << c.name;
    }
}

// With LF line ends a segment ends at LF, a CR right before it is dropped and a lone CR is
// an ordinary character.
TEST(BuildPreview, CutsAtLfWithUnixLineEnds) {
    const struct {
        const char* name;
        std::string text;
        int count;
        Lines input, output;
    } cases[] = {
        {"LF lines", "a\nb\nc\n", 1, {"a", "b", "c"}, {"a", "b", "c"}},
        {"CR LF lines lose their CR", "a\r\nb\r\n", 2, {"a", "b"}, {"a b"}},
        {"lone CR kept", "a\rb\n", 1, {"a\rb"}, {"a\rb"}},
        {"CR CR LF keeps one CR", "x\r\r\ny\n", 2, {"x\r", "y"}, {"x\r y"}},
        {"text after the last LF", "a\nrest", 1, {"a"}, {"a"}},
        {"no LF", "a\rb\r", 1, {}, {}},
        {"empty segments", "\n\n", 2, {"", ""}, {" "}},
    };
    for (const auto& c : cases) {
        const PreviewLines p = BuildPreview(c.text, Shape(c.count, false, 1, true, true));
        EXPECT_EQ(p.InputLines, c.input) << c.name;
        EXPECT_EQ(p.OutputLines, c.output) << c.name;
    }
}

std::string Segments(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::to_string(i) + "\r\n";
    return text;
}

// At most PreviewLimit lines: a segment fewer than 20 x N loses the last line, not more.
TEST(BuildPreview, StopsAfterTwentyLines) {
    const struct {
        int segments, count;
        size_t inputs, outputs;
    } cases[] = {
        {20 * 3 + 10, 3, 60, 20}, {20 * 3, 3, 60, 20}, {20 * 3 - 1, 3, 59, 19},
        {1000, 1, 20, 20},        {40, 2, 40, 20},     {39, 2, 39, 19},
    };
    for (const auto& c : cases) {
        const PreviewLines p = BuildPreview(Segments(c.segments), Shape(c.count, false, 1, true));
        EXPECT_EQ(p.InputLines.size(), c.inputs) << c.segments << "/" << c.count;
        EXPECT_EQ(p.OutputLines.size(), c.outputs) << c.segments << "/" << c.count;
    }
    const PreviewLines p = BuildPreview(Segments(100), Shape(2, false, 1, true));
    EXPECT_EQ(p.OutputLines.front(), "0 1");
    EXPECT_EQ(p.OutputLines.back(), "38 39");
    EXPECT_EQ(p.InputLines.back(), "39");
}

// Random texts and options against the plain model.
TEST(BuildPreview, MatchesThePlainModel) {
    std::mt19937 random(3);
    const std::string alphabet("ab\r\n \0", 6);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const int size = std::uniform_int_distribution<>(0, 300)(random);
        for (int i = 0; i < size; ++i)
            text += alphabet[std::uniform_int_distribution<>(0, 5)(random)];
        const int count = 1 + round % 4, width = 1 + round % 5;
        const bool minWidthOn = round % 3 == 0, spacePad = round % 2 == 0, lf = round % 5 < 2;
        const PreviewLines p = BuildPreview(text, Shape(count, minWidthOn, width, spacePad, lf));
        const reference::Preview expected =
            reference::BuildPreview(text, count, minWidthOn, width, spacePad, lf);
        ASSERT_EQ(p.InputLines, expected.input) << "round " << round;
        ASSERT_EQ(p.OutputLines, expected.output) << "round " << round;
    }
}

// Lines longer than the pieces the preview reads, a long non-blank line of a record read only
// as far as its row shows and then at its end: every row is the join's own, cut as a row is cut,
// whatever the rule, the translation or the quoting.
TEST(BuildPreview, ShowsWhatTheJoinWritesOfLongLines) {
    const test::TempDir dir;
    const std::string long1 = std::string(70000, 'x') + "\xC3\xA9" + std::string(4094, 'y') + "\"z";
    const std::string long2 = "\xC3\xA9" + std::string(300001, 'w') + "\xE2\x82\xAC";
    const std::string spaces = std::string(70000, ' ') + "v" + std::string(70000, ' ');
    const std::string text =
        "a\n" + long1 + "\nn b\n\n" + spaces + "\nn c\n" + long2 + "\n\nlast\n";
    const auto cut = [](const std::string& row) {
        const Clusters shown = ClustersWithin(row, PreviewRowLimit);
        return shown.whole ? row : row.substr(0, shown.bytes) + "\u2026";
    };
    const auto joined = [&](const JoinOptions& options) {
        std::int64_t total = 0;
        RunJoin(text, static_cast<std::int64_t>(text.size()), options, total);
        Lines rows;
        const std::string written = test::ReadFile(dir / "out.txt");
        for (std::size_t at = 0, end; (end = written.find('\n', at)) != std::string::npos;
             at = end + 1) {
            rows.push_back(cut(written.substr(at, end - at)));
        }
        return rows;
    };
    for (const RecordRule rule : {RecordRule::Lines, RecordRule::Blank, RecordRule::Start}) {
        for (int way = 0; way < 4; ++way) {
            JoinOptions options = Shape(2, true, 5, true, true);
            options.Records = rule;
            options.RecordStart = "^n";
            options.QuoteFields = way == 1;
            options.Separator = way == 1 ? "," : " ";
            options.TranTo = way >= 2;
            options.TranChar = way == 3 ? "\xE2\x82\xAC" : "#";
            options.OutputFileName = dir / "out.txt";
            const std::string shown =
                std::to_string(static_cast<int>(rule)) + " " + std::to_string(way);
            const PreviewLines p = BuildPreview(text, options);
            JoinOptions each = options;
            each.MultiLines = 1;
            each.SpacePad = false;
            each.QuoteFields = false;
            each.Records = RecordRule::Lines;
            EXPECT_EQ(p.InputLines, joined(each)) << shown;
            const Lines rows = joined(options);
            ASSERT_LE(p.OutputLines.size(), rows.size()) << shown;
            EXPECT_EQ(p.OutputLines, Lines(rows.begin(), rows.begin() + p.OutputLines.size()))
                << shown;
        }
    }
}

// What the preview shows of a merged line is what the join writes, for random texts and every
// option that shapes a line: the count (1 too), the padding, the separator, quoting and the
// translation that the join makes first.
TEST(BuildPreview, ShowsWhatTheJoinWrites) {
    const test::TempDir dir;
    std::mt19937 random(27);
    const std::string letters[] = {
        "a",  " ",    ",",        "\"",   "\t",           "\r",
        "\n", "\r\n", "\xC3\xA9", "\x80", "\xEF\xBB\xBF", "\xE2\x82\xAC"};
    const std::string fills[] = {" ", "#", "\"", ",", "\xE2\x82\xAC"};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (int n = std::uniform_int_distribution<>(0, 60)(random); n > 0; --n) {
            text += letters[std::uniform_int_distribution<std::size_t>(0, 11)(random)];
        }
        JoinOptions options =
            Shape(1 + round % 4, round % 7 < 3, 1 + round % 6, round % 5 != 0, round % 4 == 3);
        options.Separator = round % 3 == 0 ? "," : round % 3 == 1 ? " " : "\xE2\x82\xAC";
        options.QuoteFields = round % 2 == 0;
        options.TranTo = round % 3 != 1;
        options.TranChar = fills[round % std::size(fills)];
        options.OutputFileName = dir / "out.txt";
        options.Records = round % 7 == 5   ? RecordRule::Blank
                          : round % 7 == 6 ? RecordRule::Start
                                           : RecordRule::Lines;
        options.RecordStart = "^[a,]";
        const std::string joined = options.TranTo ? TranslatedText(text, FillChar(options)) : text;
        std::int64_t total = 0;
        RunJoin(joined, static_cast<std::int64_t>(joined.size()), options, total);
        std::string previewed;
        for (const std::string& line : BuildPreview(text, options).OutputLines) {
            previewed += line + (options.UnixLF ? "\n" : "\r\n");
        }
        // the last record shown may go on past the lines shown
        if (options.Records != RecordRule::Lines && !previewed.empty()) {
            previewed.resize(previewed.size() - (options.UnixLF ? 1 : 2));
        }
        ASSERT_EQ(test::ReadFile(dir / "out.txt").substr(0, previewed.size()), previewed)
            << "round " << round << " " << ::testing::PrintToString(text);
    }
}

// Records of any length: the first twenty segments, and the records they give, the last as far
// as it goes; blank segments are input rows but end a record; the rows stop before a segment
// the pattern cannot be matched on.
TEST(BuildPreview, ShowsRecordsOfAnyLength) {
    std::string many;
    for (int i = 1; i <= 25; ++i) many += "l" + std::to_string(i) + "\n";
    Lines first20, joined20;
    std::string joined;
    for (int i = 1; i <= 20; ++i) {
        first20.push_back("l" + std::to_string(i));
        joined += (i > 1 ? " " : "") + first20.back();
    }
    const struct {
        const char* name;
        RecordRule records;
        std::string pattern, text;
        Lines input, output;
        bool quote = false;  // fields quoted, against a comma
    } cases[] = {
        {"blank lines",
         RecordRule::Blank,
         "",
         "a\nb\n\nc\n \t\nd\n",
         {"a", "b", "", "c", " \t", "d"},
         {"a b", "c", "d"}},
        {"lines like a pattern",
         RecordRule::Start,
         "^#",
         "x\n#1\ny\n#2\n",
         {"x", "#1", "y", "#2"},
         {"x", "#1 y", "#2"}},
        {"a record cut by the twentieth line", RecordRule::Blank, "", many, first20, {joined}},
        {"a pattern that runs into its limit",
         RecordRule::Start,
         "^(a+)+$",
         "start\n" + std::string(40, 'a') + "b\nmore\n",
         {"start"},
         {"start"}},
        {"an unended last line", RecordRule::Blank, "", "a\nb", {"a"}, {"a"}},
        // a quoted record of one empty field is "", once no other can join it
        {"records of one empty field",
         RecordRule::Start,
         "^\\d",
         "\n1\n\n2\n",
         {"", "1", "", "2"},
         {"\"\"", "1,", "2"},
         true},
        {"one empty field, the text's last",
         RecordRule::Start,
         "^",
         "a\n\n",
         {"a", ""},
         {"a", "\"\""},
         true},
        {"one empty field, the rest unended", RecordRule::Start, "^", "\nb", {""}, {""}, true},
    };
    for (const auto& c : cases) {
        JoinOptions options = Shape(2, false, 1, true, true);
        if (c.quote) options.Separator = ",";
        options.QuoteFields = c.quote;
        options.Records = c.records;
        options.RecordStart = c.pattern;
        const PreviewLines p = BuildPreview(c.text, options);
        EXPECT_EQ(p.InputLines, c.input) << c.name;
        EXPECT_EQ(p.OutputLines, c.output) << c.name;
        EXPECT_EQ(p.Stopped, c.pattern == std::string("^(a+)+$")
                                 ? "the pattern needs too much work on line 2"
                                 : "")
            << c.name;
    }
    // With Tran to a long line is translated only as far as its row shows, but one that is
    // blank so far is judged whole: these lines end in a tab (translated to "#") and an "x".
    JoinOptions translated = Shape(2, false, 1, true, true);
    translated.Records = RecordRule::Blank;
    translated.TranTo = true;
    translated.TranChar = "#";
    const std::string spaces(3000, ' ');
    const PreviewLines p = BuildPreview("a\n" + spaces + "\t\n" + spaces + "x\nb\n", translated);
    EXPECT_EQ(p.InputLines.size(), 4u);
    EXPECT_EQ(p.OutputLines.size(), 1u);  // one record: no line of it is blank
}

// A row shows at most 1,000 characters of its segment or merged line, then "…", never parting
// a character from the marks that follow it; the rows after a cut one are still the segments
// that follow.
TEST(BuildPreview, CutsALongRowAtAThousandCharacters) {
    const std::string cut = "\u2026", accent = "e\u0301", flag = "\U0001F1EB\U0001F1F7";
    const std::string x1000(1000, 'x');
    std::string e1001;  // precomposed, two bytes each
    for (int i = 0; i < 1001; ++i) e1001 += "\u00E9";
    const struct {
        const char* name;
        std::string line, row;
    } cases[] = {
        {"1,000 characters", x1000, x1000},
        {"1,001 characters", x1000 + "x", x1000 + cut},
        {"10 million characters", std::string(10'000'000, 'x'), x1000 + cut},
        {"a mark that would be the 1,001st", std::string(999, 'a') + accent + "z",
         std::string(999, 'a') + cut},
        {"a mark that is the 1,000th", std::string(998, 'a') + accent + "z",
         std::string(998, 'a') + accent + cut},
        {"a flag across the limit", std::string(999, 'a') + flag, std::string(999, 'a') + cut},
        {"two-byte characters", e1001, e1001.substr(0, 2000) + cut},
        {"a lone byte at the limit", std::string(999, 'a') + "\xFF\xFF",
         std::string(999, 'a') + "\xFF" + cut},
    };
    for (const auto& c : cases) {
        const PreviewLines p =
            BuildPreview(c.line + "\nnext\n", Shape(1, false, 1, true, /*unixLF=*/true));
        EXPECT_EQ(p.InputLines, (Lines{c.row, "next"})) << c.name;
        EXPECT_EQ(p.OutputLines, (Lines{c.row, "next"})) << c.name;
    }
}

// Merged lines, padding and CSV fields are cut as they are written: the padding counts, a
// field is quoted for what its uncut part does not show, and each segment keeps its own row.
TEST(BuildPreview, CutsMergedLinesPaddingAndFields) {
    const std::string cut = "\u2026";
    const std::string x600(600, 'x'), y600(600, 'y');
    PreviewLines p = BuildPreview(x600 + "\n" + y600 + "\n", Shape(2, false, 1, true, true));
    EXPECT_EQ(p.InputLines, (Lines{x600, y600}));
    EXPECT_EQ(p.OutputLines, Lines{x600 + " " + std::string(399, 'y') + cut});

    p = BuildPreview("ab\n", Shape(1, true, 1500, true, true));
    EXPECT_EQ(p.InputLines, Lines{"ab" + std::string(998, ' ') + cut});

    JoinOptions csv = Shape(1, false, 1, true, true);
    csv.Separator = ",";
    csv.QuoteFields = true;
    const std::string late = std::string(1500, 'x') + ",x";  // its comma far past the cut
    p = BuildPreview(late + "\n", csv);
    EXPECT_EQ(p.OutputLines, Lines{"\"" + std::string(999, 'x') + cut});
    EXPECT_EQ(p.InputLines, Lines{x600 + std::string(400, 'x') + cut});
    // a separator of spaces met only in the padding
    csv.Separator = "  ";
    csv.MinWidthOn = true;
    csv.MinWidth = 4;
    p = BuildPreview("ab\n", csv);
    EXPECT_EQ(p.OutputLines, Lines{"\"ab  \""});

    // translated only as far as the row and the padding show, but for a field read whole
    JoinOptions translated = Shape(1, true, 3000, true, true);
    translated.TranTo = true;
    translated.TranChar = "\xE2\x82\xAC";  // three bytes for each tab
    p = BuildPreview(std::string(2500, '\t') + "\n", translated);
    std::string euros;
    for (int i = 0; i < 1000; ++i) euros += "\xE2\x82\xAC";
    EXPECT_EQ(p.InputLines, Lines{euros + cut});
    translated.MinWidth = 1;
    translated.TranChar = ",";
    translated.Separator = ",";
    translated.QuoteFields = true;
    p = BuildPreview(std::string(1500, 'x') + "\t\n", translated);  // a comma once translated
    EXPECT_EQ(p.OutputLines, Lines{"\"" + std::string(999, 'x') + cut});
}

// A preview built with the segments found by earlier builds, or with the map of the text's line
// ends noted as it was read, is the preview built afresh, for any options after any others,
// and for a text changed since (another text, or the same one changed in place and the index
// reset).
TEST(SegmentIndex, GivesThePreviewBuiltAfresh) {
    const std::size_t mapEdge = std::size_t{64} << 10;  // where the map's second block begins
    const std::string texts[] = {
        "a\r\nbb\r\n\r\nccc\nd\r\ne", "1\n22\n\n333\r\n4\n", "",
        std::string(mapEdge - 1, 'x') + "\r\n\n" + std::string(mapEdge, 'y') + "\r\nz\n"};
    std::vector<JoinOptions> shapes;
    for (const int count : {1, 3, 2, 5}) {
        for (const bool lf : {false, true}) shapes.push_back(Shape(count, true, 2, true, lf));
    }
    SegmentIndex index;
    for (const std::string& text : texts) {
        SegmentIndex mapped;
        LineEndMap map;
        map.Take(text);
        mapped.Reset(text, std::move(map));
        for (const JoinOptions& options : shapes) {
            const PreviewLines afresh = BuildPreview(text, options);
            for (SegmentIndex* const kept : {&index, &mapped}) {
                const PreviewLines indexed = BuildPreview(text, options, kept);
                EXPECT_EQ(indexed.InputLines, afresh.InputLines) << text.substr(0, 20);
                EXPECT_EQ(indexed.OutputLines, afresh.OutputLines) << text.substr(0, 20);
            }
        }
    }
    std::string changed = "x\ny\nz\n";
    const JoinOptions lf = Shape(1, false, 1, false, true);
    BuildPreview(changed, lf, &index);
    changed.replace(0, 4, "xy\n\n");  // the same place, the same size: only a Reset tells
    index.Reset();
    EXPECT_EQ(BuildPreview(changed, lf, &index).InputLines, BuildPreview(changed, lf).InputLines);
    // the map goes with the text: an LF moved into a block that had none is found
    changed = std::string(2 * mapEdge, 'x');
    changed[10] = '\n';
    LineEndMap map;
    map.Take(changed);
    index.Reset(changed, std::move(map));
    BuildPreview(changed, lf, &index);
    std::swap(changed[10], changed[mapEdge + 10]);
    index.Reset();
    EXPECT_EQ(BuildPreview(changed, lf, &index).InputLines, BuildPreview(changed, lf).InputLines);

    // asked out of order, it still answers as NextSegment does
    SegmentIndex skipped;
    const std::string lines = "a\nbb\nccc\n";
    skipped.Next(lines, 3, LineEnds::LF);
    for (std::int64_t at = 1; at <= 9; at = NextSegment(lines, 9, at, LineEnds::LF).Next) {
        EXPECT_EQ(skipped.Next(lines, at, LineEnds::LF).Text,
                  NextSegment(lines, 9, at, LineEnds::LF).Text)
            << at;
    }
}

}  // namespace
}  // namespace plaitrex

namespace plaitrex {
namespace {

// At a large count the rows are found by counting line ends, not by walking segments: every
// row, near the start, around where the counting takes over, and far down, is the segment or
// the merged line it stands for, with either kind of line end.
// Past the rows walked one by one, a long line's blocks are passed over by the map: the same
// rows as a count that reads every byte.
TEST(PreviewRows, ALongLineFarDownIsPassedOverByTheMap) {
    std::string text;
    for (int i = 0; i < 4100; ++i) text += std::to_string(i) + "\n";
    text += std::string(300000, 'x') + "\n";
    for (int i = 0; i < 300; ++i) text += "after" + std::to_string(i) + "\n";
    JoinOptions options;
    options.UnixLF = true;
    options.MultiLines = 300;
    const auto mapped = std::make_shared<SegmentIndex>();
    LineEndMap map;
    map.Take(text);
    mapped->Reset(text, std::move(map));
    const PreviewRows read(text, options), passed(text, options, mapped);
    ASSERT_EQ(passed.InputCount(), read.InputCount());
    ASSERT_EQ(passed.OutputCount(), read.OutputCount());
    for (const std::size_t i : {4099, 4100, 4101, 4160, 4399}) {
        EXPECT_EQ(passed.InputRow(i), read.InputRow(i)) << i;
    }
    EXPECT_EQ(passed.InputRow(4101), "after0");
}

TEST(PreviewRows, FarRowsAreTheSegmentsTheyStandFor) {
    for (const bool unix : {true, false}) {
        std::string text;
        for (int i = 0; i < 20 * 32767 + 3; ++i) text += std::to_string(i) + (unix ? "\n" : "\r\n");
        JoinOptions options;
        options.UnixLF = unix;
        options.MultiLines = 32767;
        const PreviewRows rows(text, options, std::make_shared<SegmentIndex>());
        ASSERT_EQ(rows.InputCount(), 20u * 32767);
        ASSERT_EQ(rows.OutputCount(), 20u);
        for (const std::size_t i :
             {0, 63, 64, 4095, 4096, 4097, 4159, 4160, 4161, 100000, 20 * 32767 - 1}) {
            EXPECT_EQ(rows.InputRow(i), std::to_string(i)) << i << (unix ? " LF" : " CR LF");
        }
        for (const std::size_t i : {0, 1, 19}) {
            const std::string first = std::to_string(i * 32767) + " " +
                                      std::to_string(i * 32767 + 1) + " " +
                                      std::to_string(i * 32767 + 2) + " ";
            EXPECT_EQ(rows.OutputRow(i).substr(0, first.size()), first) << i;
        }
    }
}

}  // namespace
}  // namespace plaitrex
