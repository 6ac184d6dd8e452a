// plaitrex-join run as a user runs it: the built program, its exit code, its output and its
// messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/input_text.h"
#include "engine/join.h"
#include "engine/line_ends.h"
#include "engine/translate.h"
#include "tests/support/temp_dir.h"

extern char** environ;

// ThreadSanitizer holds a signal back until the thread leaves the call it is in (a read of a
// pipe that waits for more, a write that another process makes), so that a signal cannot come
// at the moment a test chooses.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLAITREX_SIGNALS_HELD_BACK
#endif
#endif

namespace plaitrex {
namespace {

using namespace std::literals;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct Result {
    int exitCode;
    std::string out, err;
};

class PlaitrexJoinTest : public ::testing::Test {
protected:
    // Runs the program with the arguments, standard input from the bytes, in the test folder.
    Result Run(std::vector<std::string> arguments, const std::string& input = "") {
        WriteFile(dir / "stdin", input);
        arguments.insert(arguments.begin(), PLAITREX_JOIN);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, (dir / "stdin").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, (dir / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, (dir / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const auto here = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
        std::filesystem::current_path(here);
        posix_spawn_file_actions_destroy(&files);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir / "stdout"),
                ReadFile(dir / "stderr")};
    }

    TempDir dir;
};

// Each option maps one option of the window's join; the output goes where the window would
// put it unless -o says otherwise.
TEST_F(PlaitrexJoinTest, OptionsAndWhereTheOutputGoes) {
    const std::string abc = "a\r\nb\r\nc\r\n";
    const struct {
        std::vector<std::string> arguments;
        std::string input, file, bytes;  // file "": standard output
    } cases[] = {
        {{"list.txt"}, abc, "listMerge2.txt", "a b\r\nc \r\n"},
        {{"-n", "3", "list.txt"}, abc, "listMerge3.txt", "a b c\r\n"},
        {{}, abc, "", "a b\r\nc \r\n"},
        {{"-"}, abc, "", "a b\r\nc \r\n"},
        {{"--no-space-pad", "-o", "-", "list.txt"}, abc, "", "ab\r\nc\r\n"},
        {{"--count=1", "--min-width=3", "-o", "out.txt"}, abc, "out.txt", "a  \r\nb  \r\nc  \r\n"},
        {{"-w", "0", "-n", "1"}, abc, "", abc},
        {{"-t"}, "a\tb\r\n\x01\r\n", "", "a b  \r\n"},
        {{"-t#", "-n", "1"}, "a\tb\r\n", "", "a#b\r\n"},
        {{"--translate=_", "-n", "1"},
         "a\x80"
         "b\r\n",
         "",
         "a_b\r\n"},
        {{"--lf", "-n", "2"}, "a\nb\r\nc\n", "", "a b\nc \n"},
        {{"--lf", "-n", "1"}, "a\rb\n", "", "a\rb\n"},
        {{"-n", "1"}, "", "", "\n"},  // no line end: the platform's
        {{"-n", "1", "--cr"}, "", "", "\r\n"},
        // without --lf or --cr, the first line end sets the rule
        {{"-n", "3"}, "1\n2\n3\n4\n5\n6\n", "", "1 2 3\n4 5 6\n"},
        {{"-n", "2"}, "a\nb\r\nc\r", "", "a b\nc\r \n"},
        {{"-n", "2"}, "a\rb\nc\r\n", "", "a b\nc\r\n"},
        {{"-n", "2"}, "a\r\nb\nc", "", "a b\nc\r\n"},
        {{"-n", "2"}, "no line end", "", "no line end \n"},
        {{"--cr", "-n", "2"}, "1\n2\n", "", "1\n2\n \r\n"},
        // records of any length, named "Merged" without -o
        {{"-p", "list.txt"}, abc, "listMerged.txt", "a b c\r\n"},
        {{"--paragraphs", "--csv"},
         "Smith, J\n1 Main St\n\n\nDoe\n",
         "",
         "\"Smith, J\",1 Main St\nDoe\n"},
        {{"-r", "^\\d{4}-", "-o", "-"},
         "2026-01-01 start\n  at x\n  at y\n2026-01-02 end\n",
         "",
         "2026-01-01 start   at x   at y\n2026-01-02 end\n"},
        {{"--record-start=ERROR", "list.txt"}, abc, "listMerged.txt", "a b c\r\n"},
        {{"-n", "2", "--space-pad"}, "x\r\r\ny", "", "x \r\ny \r\n"},
        {{"-n", "2"}, "a\rb\r", "", "a b\r\n"},  // a last lone CR ends its line, and no more
        {{"--lf", "-n", "3", "--csv"},
         "Smith, John\n1 Main St\nO\"Hare\n",
         "",
         "\"Smith, John\",1 Main St,\"O\"\"Hare\"\n"},
        {{"--lf", "-n", "2", "-q"}, "a b\nc\n", "", "\"a b\" c\n"},
        {{"--lf", "-n", "3", "-q", "-d", ",;"}, "a;b\nc,d\ne\n", "", "\"a;b\",\"c,d\";e\n"},
        // -d's escapes, byte for byte (the paste table strips CRs, so it cannot see \r)
        {{"--lf", "-n", "5", "-d", "\\b\\f\\r\\v"}, "a\nb\nc\nd\ne\n", "", "a\bb\fc\rd\ve\n"},
        // UTF-8: widths in display columns, one replacement a character, written in UTF-8
        {{"--lf", "-w", "4"}, "\xC3\xA9\n\xE6\x97\xA5\n", "", "\xC3\xA9    \xE6\x97\xA5  \n"},
        {{"-n", "1", "-t\xC2\xB7"}, "caf\xC3\xA9\t\r\n", "", "caf\xC2\xB7\xC2\xB7\r\n"},
        {{"-n", "1", "--translate=\xE2\x82\xAC"},
         "\xE6\x97\xA5\xE6\x9C\xAC\r\n",
         "",
         "\xE2\x82\xAC\xE2\x82\xAC\r\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir / "out.txt");
        WriteFile(dir / "list.txt", abc);
        const Result result = Run(c.arguments, c.input);
        const std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << shown << result.err;
        EXPECT_EQ(result.err, "") << shown;
        EXPECT_EQ(c.file.empty() ? result.out : ReadFile(dir / c.file), c.bytes) << shown;
    }
}

TEST_F(PlaitrexJoinTest, AppendsAfterTheOldBytes) {
    WriteFile(dir / "out.txt", "old");
    EXPECT_EQ(Run({"-a", "-o", "out.txt"}, "a\r\nb\r\n").exitCode, 0);
    EXPECT_EQ(Run({"--append", "-o", "out.txt", "-n", "1"}, "c\r\n").exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "olda b\r\nc\r\n");
    EXPECT_EQ(Run({"-o", "out.txt", "-n", "1"}, "d\r\n").exitCode, 0);  // anew: the old bytes go
    EXPECT_EQ(ReadFile(dir / "out.txt"), "d\r\n");
}

// With --lf the program is paste with a space, on every text whose last line is ended.
TEST_F(PlaitrexJoinTest, LfIsPasteWithASpace) {
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        std::string text;
        const int lines = 1 + round * 7;
        for (int i = 0; i < lines; ++i) {
            text +=
                std::string(std::uniform_int_distribution<>(0, 12)(random), 'a' + i % 26) + "\n";
        }
        const std::string count = std::to_string(1 + round % 4);
        WriteFile(dir / "text", text);
        std::string command = "paste -d ' '";
        for (int i = 0; i < 1 + round % 4; ++i) command += " -";
        command += " < " + (dir / "text") + " > " + (dir / "pasted");
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Result result = Run({"-n", count, "--lf", "-s"}, text);
        EXPECT_EQ(result.out, ReadFile(dir / "pasted")) << "round " << round;
    }
}

// -d LIST with --lf writes what paste -d LIST - - ... writes, for every LIST and count. By
// design two texts differ: an empty input still gives one line of empty segments (paste writes
// nothing), and the CR of a CR LF belongs to the line end (paste keeps it in the line).
TEST_F(PlaitrexJoinTest, DelimitersAsPasteWritesThem) {
    const std::string texts[] = {"",
                                 "a\nb\nc",
                                 "a\nb\nc\nd\ne\n",
                                 "\n\na\n\n\n",
                                 "a\r\nb\r\nc\r\n",
                                 "one\ntwo\nthree\nfour\n"};
    const std::string lists[] = {" ", "", ",", "\\t", "a\\0b", "\\\\", "\\n;", "xyz"};
    for (const std::string& text : texts) {
        WriteFile(dir / "text", text);
        for (const std::string& list : lists) {
            for (int count = 1; count <= 4; ++count) {
                std::string command = "paste -d '" + list + "'";
                for (int i = 0; i < count; ++i) command += " -";
                command += " < " + (dir / "text") + " > " + (dir / "pasted");
                ASSERT_EQ(std::system(command.c_str()), 0);
                std::string expected = ReadFile(dir / "pasted");
                if (text.empty()) {  // one line of empty segments, with what goes between them
                    WriteFile(dir / "text", std::string(count, '\n'));
                    ASSERT_EQ(std::system(command.c_str()), 0);
                    expected = ReadFile(dir / "pasted");
                    WriteFile(dir / "text", text);
                }
                std::erase(expected, '\r');  // the texts hold no CR but in a CR LF
                const Result result =
                    Run({"--lf", "-n", std::to_string(count), "-d", list, "-o", "-", "text"});
                EXPECT_EQ(result.exitCode, 0) << result.err;
                EXPECT_EQ(result.out, expected)
                    << ::testing::PrintToString(text) << " -d '" << list << "' -n " << count;
            }
        }
    }
    EXPECT_EQ(Run({"--lf", "-n", "2", "-d", " "}, "a\nb\nc\n").out,
              Run({"--lf", "-n", "2", "-s"}, "a\nb\nc\n").out);
    EXPECT_EQ(Run({"--lf", "-n", "2", "-w", "3", "-d", ","}, "a\nb\n").out, "a  ,b  \n");
    // Records of any length take the list in turn too, from its first entry in each record.
    EXPECT_EQ(Run({"--lf", "-p", "-d", "xyz"}, "a\nb\nc\nd\n\ne\nf\n").out, "axbyczd\nexf\n");
    EXPECT_EQ(Run({"--lf", "-r", "^#", "-d", "12"}, "#a\nb\nc\n#d\ne\n").out, "#a1b2c\n#d1e\n");
}

// A delimiter is a whole UTF-8 character: written whole, taken in turn with the others, and
// quoted against whole. A byte that begins no character stays a delimiter of its own.
TEST_F(PlaitrexJoinTest, DelimitersAreCharacters) {
    const struct {
        std::vector<std::string> arguments;
        std::string input, output;
    } cases[] = {
        {{"-n", "2", "-d", "¢"}, "1\na\n2\nb\n", "1¢a\n2¢b\n"},
        {{"-n", "3", "-d", "¢€"}, "1\n2\n3\n", "1¢2€3\n"},
        {{"-n", "3", "-d", "€\\0"}, "1\n2\n3\n", "1€23\n"},
        {{"-n", "3", "-d", "\\€,"}, "1\n2\n3\n", "1€2,3\n"},
        {{"-n", "3", "-d", "\xC2,"},
         "1\n2\n3\n",
         "1\xC2"
         "2,3\n"},
        {{"-n", "2", "-d", "€", "--quote"}, "a—b\nc€d\n", "a—b€\"c€d\"\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--lf");
        const Result result = Run(arguments, c.input);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.output) << c.arguments[3];
    }
}

// The command reads in pieces; the window reads the text whole. Both must write the same
// bytes, also where a line end or a UTF-8 character straddles two pieces (for the width and
// for the translation) or a line is longer than a piece.
TEST_F(PlaitrexJoinTest, WritesWhatTheWindowsJoinWrites) {
    std::mt19937 random(11);
    const std::string pieces[] = {"a",       "bc",       "\r",           "\n",
                                  "\r\n",    "\t",       "\x80",         " ",
                                  "\xC3",    "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
                                  "\xCC\x81"};
    constexpr int kPieces = static_cast<int>(std::size(pieces));
    std::string large;
    while (large.size() < (3u << 20))
        large += pieces[std::uniform_int_distribution<>(0, kPieces - 1)(random)];
    large.insert(large.size() / 3, std::string((1u << 20) + 7, 'L'));
    constexpr std::size_t kRead = 1u << 17;  // plaitrex-join's read size
    std::string straddling(1u << 20, 'x');
    straddling[(1u << 20) - 1] = '\r';
    straddling += "\ny\r\n";
    // A character cut by the end of the first read, in a short segment and in a long one; a
    // byte-order mark that begins the text.
    std::string cut = std::string(kRead - 10, 'a') + "\r\nxy\n\xE6\x97\xA5\xE6\x97\xA5\r\nb\r\n";
    std::string cutLong = std::string(kRead - 1, 'a') + "\xF0\x9F\x98\x80\r\n" +
                          std::string(kRead - 2, 'b') + "\xC3\xA9\r\n";
    // A grapheme cluster cut by the end of the first read, between its characters: an emoji
    // and its modifier, a syllable of Hangul jamo, a letter and a long run of marks.
    const std::string head = std::string(kRead - 10, 'a') + "\r\nxyzw";
    std::string marks = "e";
    for (int i = 0; i < 40; ++i) marks += "\xCC\x81";
    const std::string clusterCut[] = {head + "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\r\nb\r\n",
                                      head + "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB\r\nb\r\n",
                                      std::string(kRead - 30, 'a') + "\r\n" + marks + "z\r\nb\r\n"};
    const std::string texts[] = {
        "",           "a\r\nb", "a\r\r\nb\n\r\n",         straddling,    large,
        cut,          cutLong,  "\xEF\xBB\xBFx\r\ny\r\n", clusterCut[0], clusterCut[1],
        clusterCut[2]};
    const struct {
        std::vector<std::string> arguments;
        int count;
        bool spacePad;
        int width;
        std::string fill;  // "": no translation
        bool lf;
        RecordRule records = RecordRule::Lines;
        std::string pattern = "";
    } options[] = {
        {{"-p", "--cr", "-w", "4"}, 2, true, 4, "", false, RecordRule::Blank},
        {{"-p", "--lf", "-t#"}, 2, true, -1, "#", true, RecordRule::Blank},
        {{"-r", "^[ab]", "--cr", "-t", "-w", "3"},
         2,
         true,
         3,
         " ",
         false,
         RecordRule::Start,
         "^[ab]"},
        {{"-n", "2", "--cr"}, 2, true, -1, "", false},
        {{"-n", "3", "--cr", "--no-space-pad", "-w", "4"}, 3, false, 4, "", false},
        {{"-n", "1", "--cr", "-t"}, 1, true, -1, " ", false},
        {{"-n", "5", "--cr", "-t*", "-w", "2"}, 5, true, 2, "*", false},
        {{"-n", "2", "--cr", "-w", "9"}, 2, true, 9, "", false},
        {{"-n", "2", "--cr", "-t\xC2\xB7", "-w", "3"}, 2, true, 3, "\xC2\xB7", false},
        {{"-n", "3", "--lf", "-w", "5"}, 3, true, 5, "", true},
        {{"-n", "2", "--lf", "-t\xE2\x82\xAC"}, 2, true, -1, "\xE2\x82\xAC", true},
    };
    for (const std::string& text : texts) {
        WriteFile(dir / "in.txt", text);
        for (const auto& o : options) {
            std::string inputText;
            std::int64_t inputLength = 0, total = 0;
            LoadInputText(dir / "in.txt", inputText, inputLength);
            JoinOptions window;
            window.MultiLines = static_cast<std::int16_t>(o.count);
            window.SpacePad = o.spacePad;
            window.MinWidthOn = o.width >= 0;
            window.MinWidth = static_cast<std::int16_t>(o.width);
            window.UnixLF = o.lf;
            window.Records = o.records;
            window.RecordStart = o.pattern;
            window.OutputFileName = dir / "window.txt";
            window.TranTo = !o.fill.empty();
            window.TranChar = o.fill;
            RunJoin(inputText, inputLength, window, total);

            std::vector<std::string> arguments = o.arguments;
            arguments.insert(arguments.end(), {"-o", "command.txt", "in.txt"});
            ASSERT_EQ(Run(arguments).exitCode, 0);
            EXPECT_TRUE(ReadFile(dir / "command.txt") == ReadFile(dir / "window.txt"))
                << text.size() << " bytes, " << ::testing::PrintToString(o.arguments);
        }
        // Without a rule, the rule the window takes from a text of one kind of line ends (LF
        // for a text with none).
        LineEndMap map;
        map.Take(text);
        if (!map.Kinds() && text.find_first_of("\r\n") != std::string::npos) continue;
        JoinOptions window;
        window.UnixLF = map.Kinds() != LineEnds::CR;
        window.OutputFileName = dir / "window.txt";
        std::int64_t total = 0;
        RunJoin(text, static_cast<std::int64_t>(text.size()), window, total);
        ASSERT_EQ(Run({"-o", "command.txt", "in.txt"}).exitCode, 0);
        EXPECT_TRUE(ReadFile(dir / "command.txt") == ReadFile(dir / "window.txt")) << text.size();
    }
}

// CSV that a reader this project did not write (Python's csv module) reads back field for
// field: random records of one to five fields with commas, double quotes, LFs and spaces, one
// field longer than a read, merged by plaitrex-join --csv and by the window's join.
TEST_F(PlaitrexJoinTest, CsvReadsBackFieldForField) {
    std::mt19937 random(21);
    const std::string letters[] = {"a", "b", " ", ",", "\"", "\n", "\xC3\xA9", ";"};
    for (const int fields : {1, 3, 5}) {
        std::vector<std::string> values;
        std::string text;
        for (int record = 0; record < 300 * fields; ++record) {
            std::string value;
            for (int n = std::uniform_int_distribution<>(0, 12)(random); n > 0; --n) {
                value += letters[std::uniform_int_distribution<>(0, 7)(random)];
            }
            if (record == 100 * fields) value = std::string(200000, 'x') + ",\"y\"";
            values.push_back(value);
            text += value + "\r\n";
        }
        WriteFile(dir / "records.txt", text);
        ASSERT_EQ(
            Run({"-n", std::to_string(fields), "--cr", "--csv", "-o", "command.csv", "records.txt"})
                .exitCode,
            0);
        JoinOptions window;
        window.MultiLines = static_cast<std::int16_t>(fields);
        window.Separator = ",";
        window.QuoteFields = true;
        window.OutputFileName = dir / "window.csv";
        std::int64_t total = 0;
        RunJoin(text, static_cast<std::int64_t>(text.size()), window, total);
        // The reader writes every field back, each followed by a NUL, each row by a newline.
        const std::string read =
            "import csv, sys\n"
            "csv.field_size_limit(sys.maxsize)\n"
            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
            "    for row in csv.reader(f):\n"
            "        sys.stdout.write(''.join(field + '\\0' for field in row) + '\\n')\n";
        WriteFile(dir / "read.py", read);
        std::string expected;
        for (std::size_t i = 0; i < values.size(); ++i) {
            expected += values[i] + '\0';
            if (i % fields == static_cast<std::size_t>(fields) - 1) expected += '\n';
        }
        for (const char* output : {"command.csv", "window.csv"}) {
            const std::string command =
                "cd '" + dir.path().string() + "' && python3 read.py " + output + " > read.txt";
            ASSERT_EQ(std::system(command.c_str()), 0) << output;
            EXPECT_TRUE(ReadFile(dir / "read.txt") == expected) << output << " " << fields;
        }
        EXPECT_TRUE(ReadFile(dir / "command.csv") == ReadFile(dir / "window.csv")) << fields;
    }
}

// Refused arguments write nothing; a file that cannot be read or written is named.
TEST_F(PlaitrexJoinTest, ErrorsAndTheirExitCodes) {
    WriteFile(dir / "list.txt", "a\r\nb\r\n");
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--bogus", "list.txt"}, 2, "plaitrex-join: unknown option '--bogus'\n"},
        {{"-x", "list.txt"}, 2, "plaitrex-join: unknown option '-x'\n"},
        {{"-n", "0", "list.txt"},
         2,
         "plaitrex-join: the count must be a whole number from 1 to 32767, not '0'\n"},
        {{"-n", "32768", "list.txt"}, 2, "not '32768'"},
        {{"-n", "1.5", "list.txt"}, 2, "not '1.5'"},
        {{"-n", "abc", "list.txt"}, 2, "not 'abc'"},
        {{"-w", "-1", "list.txt"}, 2, "the width must be a whole number from 0 to 32767, not '-1'"},
        {{"-w", "32768", "list.txt"}, 2, "not '32768'"},
        {{"-t", "list.txt", "-n"}, 2, "option '-n' needs a value"},
        {{"--translate=ab", "list.txt"}, 2, "--translate takes one character, not 'ab'"},
        {{"-t\xC2\xB7x", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xE9", "list.txt"}, 2, "--translate takes one character, not '\xE9': it is not UTF-8"},
        {{"-t\t", "list.txt"},
         2,
         "plaitrex-join: --translate takes one character, not '\t': a tab is not printable\n"},
        {{"-t\xC3", "list.txt"}, 2, "--translate takes one character"},
        // a character that cannot stand alone: Cc, Cf, Co, Cn, Zl, Zp and the marks
        {{"-t\x01", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xC2\x85", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xE2\x80\x8B", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xEE\x80\x80", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xCD\xB8", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xE2\x80\xA8", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xE2\x80\xA9", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xCC\x81", "list.txt"}, 2, ": a mark sits on the character before it"},
        {{"-t\xE0\xA4\xBF", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xE2\x83\x9D", "list.txt"}, 2, "--translate takes one character"},
        {{"-d", "x\\", "list.txt"}, 2, "the delimiter list ends with a lone backslash"},
        {{"--quote", "--no-space-pad", "list.txt"},
         2,
         "--quote and --no-space-pad cannot be given"},
        {{"--lf", "--cr", "list.txt"}, 2, "--lf and --cr cannot be given together"},
        {{"-n", "3", "-p", "list.txt"}, 2, "only one of --count, --paragraphs and --record-start"},
        {{"-p", "-r", "x", "list.txt"}, 2, "only one of --count, --paragraphs and --record-start"},
        {{"-r", "", "list.txt"}, 2, "the record pattern '' does not compile: the pattern is empty"},
        {{"-r", "a(", "list.txt"},
         2,
         "the record pattern 'a(' does not compile: missing closing parenthesis at offset 2"},
        {{"--no-space-pad", "--csv", "list.txt"}, 2, "--quote and --no-space-pad cannot be given"},
        // an empty list puts nothing between the lines either
        {{"-q", "-d", "", "list.txt"}, 2, "--quote and --no-space-pad cannot be given"},
        {{"-d", "", "-q", "list.txt"}, 2, "--quote and --no-space-pad cannot be given"},
        {{"--csv", "--no-space-pad", "list.txt"}, 2, "--quote and --no-space-pad cannot be given"},
        {{"-d", ",", "--no-space-pad", "list.txt"},
         2,
         "--delimiters and --no-space-pad cannot be given together"},
        {{"--no-space-pad", "-d", ",", "list.txt"},
         2,
         "--delimiters and --no-space-pad cannot be given together"},
        {{"list.txt", "other.txt"}, 2, "one INPUT at the most, not 'other.txt'"},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        const std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << shown;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << ": " << result.err;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(ReadFile(dir / "list.txt"), "a\r\nb\r\n") << shown;
        EXPECT_FALSE(std::filesystem::exists(dir / "listMerge2.txt")) << shown;
    }
}

// The edges of each option's range, accepted and refused.
TEST_F(PlaitrexJoinTest, OptionEdges) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"-w", "32767"}, 0}, {{"-w", "32768"}, 2}, {{"-w", "0"}, 0},      {{"-n", "1"}, 0},
        {{"-n", "32767"}, 0}, {{"-n", "32768"}, 2}, {{"--translate="}, 2}, {{"--translate=#"}, 0},
        {{"-t"}, 0},          {{"--count="}, 2},    {{"--min-width="}, 2},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments, "a\r\n");
        EXPECT_EQ(result.exitCode, c.exitCode) << ::testing::PrintToString(c.arguments);
        if (c.exitCode != 0) {
            EXPECT_EQ(result.out, "") << ::testing::PrintToString(c.arguments);
        }
    }
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// A new output file gets what the umask leaves of read and write for everyone.
TEST_F(PlaitrexJoinTest, ANewOutputTakesTheUmask) {
    WriteFile(dir / "in.txt", "a\r\n");
    for (const bool unnamed : {true, false}) {
        for (const char* umask : {"022", "027"}) {
            std::filesystem::remove(dir / "out.txt");
            const std::string setup =
                std::string("umask ") + umask +
                (unnamed ? " &&"
                         : " && ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" NO_TMPFILE
                           " PLAITREX_NO_TMPFILE=1");
            const std::string command = "cd '" + dir.path().string() + "' && " + setup +
                                        " " PLAITREX_JOIN " -o out.txt in.txt";
            ASSERT_EQ(ExitCode(std::system(command.c_str())), 0);
            struct stat info {};
            ASSERT_EQ(::stat((dir / "out.txt").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, umask == std::string("022") ? 0644u : 0640u)
                << umask << (unnamed ? "" : ", named temporary file");
        }
    }
}

// The shell's command that runs the program in the folder, after the setup ("ulimit -f 64 &&")
// and with the environment's additions, its messages into err.txt beside the folder.
std::string InFolder(const std::filesystem::path& folder, const std::string& setup,
                     const std::string& arguments) {
    return "cd '" + folder.string() + "' && " + setup + " exec " PLAITREX_JOIN " " + arguments +
           " 2> ../err.txt";
}

// Runs the shell command in the background and sends it the signal (SIGTERM unless named) once
// it has begun to write: the folder has changed, or the run holds a file with no name yet
// (O_TMPFILE); or after 10 s. Its exit code.
int TerminatedOnceWriting(const std::filesystem::path& folder, const std::string& command,
                          const std::string& signal = "TERM") {
    const std::string script =
        "before=$(ls -lA '" + folder.string() + "'); (" + command +
        ") & pid=$!; i=0; while [ \"$(ls -lA '" + folder.string() +
        "')\" = \"$before\" ] && ! ls -l /proc/$pid/fd 2>/dev/null | grep -q '/#.*(deleted)' "
        "&& [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done; kill -" +
        signal + " $pid; wait $pid";
    return ExitCode(std::system(script.c_str()));
}

// Every failure ends by saying what became of the output, as the file stands after it: left as
// it was, no file made, cut back, incomplete, or nothing for standard output. A run refused
// by permissions is made as another user: root passes every such check.
TEST_F(PlaitrexJoinTest, EveryFailureSaysWhatBecameOfTheOutput) {
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const auto folder = dir / "w";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0777));
    WriteFile(dir / "w/list.txt", "a\r\nb\r\n");
    WriteFile(dir / "w/kept.txt", "kept\r\n");
    WriteFile(dir / "w/ro.txt", "kept\r\n");
    std::filesystem::permissions(dir / "w/ro.txt", std::filesystem::perms(0444));
    WriteFile(dir / "w/long.txt", "start\n" + std::string(40, 'a') + "b\n");
    std::filesystem::create_directory(dir / "w/folder.txt");
    const std::string other = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    const struct {
        std::string setup, arguments, message;
    } cases[] = {
        {"", "missing.txt", "missing.txt: No such file or directory (no file was made)"},
        {"", "-o kept.txt missing.txt",
         "missing.txt: No such file or directory (the file was left as it was)"},
        {"", "-o - folder.txt", "folder.txt: Is a directory"},
        {"", "-o no/such/out.txt list.txt",
         "no/such/out.txt: No such file or directory (no file was made)"},
        {"", "-o folder.txt list.txt", "folder.txt: Is a directory (the file was left as it was)"},
        {"", "-o list.txt list.txt",
         "list.txt: input file list.txt is the output file (the file was left as it was)"},
        {"", "-o /dev/full list.txt",
         "/dev/full: No space left on device (the file is incomplete)"},
        {"", "-o - list.txt > /dev/full", "standard output: No space left on device"},
        {other, "-o ro.txt list.txt", "ro.txt: Permission denied (the file was left as it was)"},
        {other, "-a -o ro.txt list.txt", "ro.txt: Permission denied (the file was left as it was)"},
        {"", "-r '^(a+)+$' -o kept.txt long.txt",
         "long.txt: the pattern needs too much work on line 2 (the file was left as it was)"},
        {"", "-r '^(a+)+$' long.txt",
         "long.txt: the pattern needs too much work on line 2 (no file was made)"},
    };
    const auto before = test::FolderContents(folder);
    for (const auto& c : cases) {
        const std::string command = "cd '" + folder + "' && " + c.setup + " " PLAITREX_JOIN " " +
                                    c.arguments + " 2> ../err.txt";
        EXPECT_EQ(ExitCode(std::system(command.c_str())), 1) << c.arguments;
        EXPECT_EQ(ReadFile(dir / "err.txt"), "plaitrex-join: " + c.message + "\n") << c.arguments;
        EXPECT_EQ(test::FolderContents(folder), before) << c.arguments;
    }
}

// A line that a pattern must see whole but the memory does not hold fails the run, naming the
// file and the line, and says what became of the output.
TEST_F(PlaitrexJoinTest, ALineMemoryCannotHoldFailsTheRun) {
#if defined(PLAITREX_SANITIZED)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under RLIMIT_AS";
#endif
    WriteFile(dir / "kept.txt", "kept\n");
    const std::string line =
        "(echo x; head -c 64000000 /dev/zero | tr '\\0' a) | (ulimit -v 80000 && "
        "exec " PLAITREX_JOIN;
    const std::string lacking =
        "standard input: not enough memory for line 2 (0.0819 GB is the most a pattern is matched "
        "on)";
    const struct {
        std::string output, undone;
    } cases[] = {
        {"kept.txt", " (the file was left as it was)"},
        {"new.txt", " (no file was made)"},
        {"-", ""},
    };
    for (const auto& c : cases) {
        const std::string command = "cd '" + dir.path().string() + "' && " + line + " -r x -o " +
                                    c.output + " > out.txt 2> err.txt)";
        EXPECT_EQ(ExitCode(std::system(command.c_str())), 1) << c.output;
        EXPECT_EQ(ReadFile(dir / "err.txt"), "plaitrex-join: " + lacking + c.undone + "\n");
    }
    EXPECT_EQ(ReadFile(dir / "kept.txt"), "kept\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.txt"));
}

// Every N lines, records that end at a blank line and CSV fields take a line of any length in a
// few MB: under a memory limit below the line's length they write it whole, where the rules that
// must hold it fail, naming the line.
TEST_F(PlaitrexJoinTest, ALongLineInConstantMemory) {
#if defined(PLAITREX_SANITIZED)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under RLIMIT_AS";
#endif
    const std::string text =
        "(printf 'x\\n'; head -c 100000000 /dev/zero | tr '\\0' a; printf '\\ny\\n') | "
        "(ulimit -v 60000 && exec " PLAITREX_JOIN;
    const struct {
        std::string options;
        std::size_t size;  // of the output
        std::string err;
    } cases[] = {
        {"-n 2", 100000006, ""},
        {"-p", 100000005, ""},
        {"-p -w 20", 100000043, ""},
        {"-r ^x", 100000005, ""},  // told by the line's beginning
        {"-r x", 0, "line 2 (0.0614 GB is the most a pattern is matched on)"},
        {"--csv", 100000006, ""},  // the field held in a temporary file
    };
    for (const auto& c : cases) {
        const std::string command = "cd '" + dir.path().string() + "' && " + text + " " +
                                    c.options + " -o - > out.txt 2> err.txt)";
        EXPECT_EQ(ExitCode(std::system(command.c_str())), c.err.empty() ? 0 : 1) << c.options;
        EXPECT_EQ(std::filesystem::file_size(dir / "out.txt"), c.size) << c.options;
        EXPECT_EQ(ReadFile(dir / "err.txt"),
                  c.err.empty()
                      ? ""
                      : "plaitrex-join: standard input: not enough memory for " + c.err + "\n")
            << c.options;
    }
}

// A field that cannot wait for its quoting in a temporary file fails the run, saying where and
// why: a folder that is not there, a temporary file that cannot grow (past ulimit -f).
TEST_F(PlaitrexJoinTest, AFieldThatCannotWaitInATemporaryFileFailsSayingSo) {
    const std::string field = "(printf 'x\\n'; head -c 5000000 /dev/zero | tr '\\0' a) | ";
    const struct {
        std::string limits, reason;
    } cases[] = {
        {"TMPDIR=/nonexistent", "/nonexistent, which failed: No such file or directory"},
        {"ulimit -f 2000 && TMPDIR=/tmp", "/tmp, which failed: File too large"},
    };
    for (const auto& c : cases) {
        const std::string command = "cd '" + dir.path().string() + "' && " + field + "(" +
                                    c.limits + " " PLAITREX_JOIN " --csv -o new.txt 2> err.txt)";
        EXPECT_EQ(ExitCode(std::system(command.c_str())), 1) << c.limits;
        EXPECT_EQ(ReadFile(dir / "err.txt"),
                  "plaitrex-join: standard input: line 2 waits for its quoting in a temporary "
                  "file in " +
                      c.reason + " (no file was made)\n")
            << c.limits;
        EXPECT_FALSE(std::filesystem::exists(dir / "new.txt")) << c.limits;
    }
}

// However a run fails, its output's folder is left exactly as it was: a file written anew is
// replaced only by a complete one, a file appended to is cut back, and no temporary file stays.
TEST_F(PlaitrexJoinTest, AFailedRunLeavesTheFolderAsItWas) {
    std::string text;
    while (text.size() < (4u << 20)) text += "a line of text\r\n";
    WriteFile(dir / "in.txt", text);
    const std::string old = "the user's own\r\nlast line";
    const std::string preload = "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=";
    const std::string failingWrite = preload + FAILING_WRITE " PLAITREX_FAIL_WRITE=out.txt ";
    const struct {
        const char* failure;
        std::string setup;  // "{END}": the length the output has once complete
        std::string description;
        bool appendToo;  // false: the failure cannot happen to a file appended to
        int signal = 0;  // the run is ended by it instead
    } failures[] = {
        // SIGXFSZ left at its default: the program ignores it, and the write fails.
        {"a full disk", "ulimit -f 1024 &&", "File too large", true},
        {"the first write", failingWrite + "PLAITREX_FAIL_WRITE_AT=1", "Input/output error", true},
        {"the second write", failingWrite + "PLAITREX_FAIL_WRITE_AT=2", "Input/output error", true},
        {"the last write", failingWrite + "PLAITREX_FAIL_WRITE_ENDING={END}", "Input/output error",
         true},
        {"the close", preload + FAILING_CLOSE " PLAITREX_FAIL_CLOSE=out.txt", "Input/output error",
         true},
        {"the rename", preload + FAILING_RENAME " PLAITREX_FAIL_RENAME=out.txt",
         "Input/output error", false},
        {"SIGTERM", "", "", true, SIGTERM},
        {"SIGHUP", "", "", true, SIGHUP},
        {"SIGINT", "", "", true, SIGINT},
    };
    const struct {
        const char* output;
        bool existed;
        std::string options, undone;
    } outputs[] = {
        {"no file before", false, "", "(no file was made)"},
        {"a file before", true, "", "(the file was left as it was)"},
        {"append", true, "-a", "(the file was cut back to its length before)"},
    };
    std::filesystem::create_directory(dir / "out");
    for (const auto& f : failures) {
        for (const auto& o : outputs) {
            if (!f.appendToo && !o.options.empty()) continue;
            const std::string shown = std::string(f.failure) + ", " + o.output;
            std::filesystem::remove(dir / "out/out.txt");
            if (o.existed) {
                WriteFile(dir / "out/out.txt", old);
                std::filesystem::permissions(dir / "out/out.txt", std::filesystem::perms(0640));
            }
            const auto before = test::FolderContents(dir / "out");
            std::string setup = f.setup;
            if (const auto end = setup.find("{END}"); end != std::string::npos) {
                setup.replace(end, 5,
                              std::to_string(text.size() + (o.options.empty() ? 0 : old.size())));
            }
            const std::string arguments = "-n 1 --no-space-pad " + o.options + " -o out.txt ";
            if (f.signal != 0) {
                // A shell's background job ignores SIGINT: the run is given the default back.
                // A run that outlived its signal would stop at 8 GiB, not fill the disk.
                const std::string name = ::sigabbrev_np(f.signal);
                const std::string command =
                    "cd '" + dir / "out" +
                    "' && ulimit -f 8388608 && exec env --default-signal=" + name +
                    " " PLAITREX_JOIN " " + arguments + "/dev/zero 2> ../err.txt";
                EXPECT_EQ(TerminatedOnceWriting(dir / "out", command, name), 128 + f.signal)
                    << shown;
                EXPECT_EQ(ReadFile(dir / "err.txt"), "") << shown;
            } else {
                const std::string command = InFolder(dir / "out", setup, arguments + "../in.txt");
                EXPECT_EQ(ExitCode(std::system(command.c_str())), 1) << shown;
                EXPECT_EQ(ReadFile(dir / "err.txt"),
                          "plaitrex-join: out.txt: " + f.description + " " + o.undone + "\n")
                    << shown;
            }
            EXPECT_EQ(test::FolderContents(dir / "out"), before) << shown;
        }
    }
}

// A file appended to and renamed during the run (a log rotated), then a SIGTERM: the file
// appended to is cut back to its length before, and the new file under the name is untouched.
TEST_F(PlaitrexJoinTest, ASignalCutsBackTheRotatedAppend) {
    std::filesystem::create_directory(dir / "out");
    WriteFile(dir / "out/log.txt", "old\n");
    const std::string command =
        "cd '" + (dir / "out") +
        "' && { " PLAITREX_JOIN
        " -n 1 --lf -a -o log.txt /dev/zero 2> ../err.txt & } && pid=$! && i=0 && "
        "while [ $(stat -c %s log.txt) -le 4 ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); "
        "done; mv log.txt log.1 && printf 'new\\n' > log.txt && kill -TERM $pid; wait $pid";
    EXPECT_EQ(ExitCode(std::system(command.c_str())), 128 + SIGTERM);
    EXPECT_EQ(ReadFile(dir / "out/log.1"), "old\n");
    EXPECT_EQ(ReadFile(dir / "out/log.txt"), "new\n");
}

// Starts the program with the arguments in the folder, with extra environment variables, the
// signals given back their default and in a process group of its own; its pid.
pid_t Spawn(const std::filesystem::path& folder, std::vector<std::string> arguments,
            const std::vector<std::string>& environment = {}) {
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.push_back(*variable);
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), envp.data()), 0);
    std::filesystem::current_path(here);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Waits up to 10 s for the condition; whether it came.
template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// The bytes the process has written so far, as the system counts them.
std::int64_t BytesWritten(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string word; io >> word;) {
        std::int64_t value = 0;
        io >> value;
        if (word == "wchar:") return value;
    }
    return 0;
}

std::string Ending(int status) {
    if (WIFSIGNALED(status)) return std::string("killed by SIG") + ::sigabbrev_np(WTERMSIG(status));
    return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

std::string Killed(int signal) { return std::string("killed by SIG") + ::sigabbrev_np(signal); }

int WaitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

const std::vector<std::string> kNoTmpfile = {"ASAN_OPTIONS=verify_asan_link_order=0",
                                             "LD_PRELOAD=" NO_TMPFILE, "PLAITREX_NO_TMPFILE=1"};

// Every signal that ends a process undoes the output first, whichever it is, and the program
// then ends by that very signal, so that its parent sees what ended it (a shell loop stops
// after Ctrl+C): the folder as it was, no temporary file, with a file that has no name until
// complete or a named one.
TEST_F(PlaitrexJoinTest, EverySignalThatEndsTheRunUndoesItsOutput) {
    const rlimit noCore{0, 0};  // SIGQUIT's default would leave a core file in the folder
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    std::filesystem::create_directory(dir / "out");
    for (const int signal : {SIGQUIT, SIGALRM, SIGINT}) {
        for (const bool append : {false, true}) {
            for (const bool unnamed : {true, false}) {
                const std::string shown = std::string(::sigabbrev_np(signal)) +
                                          (append ? ", append" : ", anew") +
                                          (unnamed ? "" : ", named temporary file");
                WriteFile(dir / "out/out.txt", "the user's own\n");
                const auto before = test::FolderContents(dir / "out");
                std::vector<std::string> arguments = {
                    PLAITREX_JOIN, "-n", "1", "--no-space-pad", "-o", "out.txt", "/dev/zero"};
                if (append) arguments.push_back("-a");
                const pid_t pid = Spawn(dir / "out", arguments,
                                        unnamed ? std::vector<std::string>{} : kNoTmpfile);
                EXPECT_TRUE(WaitFor([&] { return BytesWritten(pid) > (4 << 20); })) << shown;
                ::kill(pid, signal);
                EXPECT_EQ(Ending(WaitStatus(pid)), Killed(signal)) << shown;
                EXPECT_EQ(test::FolderContents(dir / "out"), before) << shown;
            }
        }
    }
}

// A run held in a write to a pipe whose reader does not read (a pager left open) ends at once
// on Ctrl+C: nothing of such an output is undone, so nothing holds the signal off.
TEST_F(PlaitrexJoinTest, ARunHeldByItsReaderEndsAtOnce) {
#if defined(PLAITREX_SIGNALS_HELD_BACK)
    GTEST_SKIP() << "ThreadSanitizer holds signals back until a call returns";
#endif
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, pipe[1], 1);
    std::string program = PLAITREX_JOIN, input = "/dev/zero";
    char* argv[] = {program.data(), input.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &files, &attributes, argv, environ), 0);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    ::close(pipe[1]);
    // The pipe is full and the run waits in its write.
    EXPECT_TRUE(WaitFor([&] {
        int waiting = 0;
        return ::ioctl(pipe[0], FIONREAD, &waiting) == 0 && waiting >= 65536;
    }));
    std::this_thread::sleep_for(200ms);
    ::kill(pid, SIGINT);
    const bool ended = WaitFor([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; });
    ::close(pipe[0]);
    if (!ended) ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(ended);
}

// A shell loop interrupted by Ctrl+C (SIGINT to the whole foreground group) stops: the run that
// was interrupted ends by the signal, and the shell does not go on to the next one.
TEST_F(PlaitrexJoinTest, ControlCStopsAShellLoop) {
#if defined(PLAITREX_SIGNALS_HELD_BACK)
    GTEST_SKIP() << "ThreadSanitizer holds signals back until a call returns";
#endif
    ASSERT_EQ(::mkfifo((dir / "in").c_str(), 0600), 0);
    const pid_t shell = Spawn(dir.path(), {"bash", "-c",
                                           "for i in 1 2; do echo $i >> ran.txt; " PLAITREX_JOIN
                                           " -e UTF-8 -n 1 -o out.txt in; done"});
    // The run reads a line and waits for more, its output open.
    const int fifo = ::open((dir / "in").c_str(), O_WRONLY);
    ASSERT_EQ(::write(fifo, "a\n", 2), 2);
    std::this_thread::sleep_for(300ms);
    ::kill(-shell, SIGINT);
    const bool ended = WaitFor([&] { return ::waitpid(shell, nullptr, WNOHANG) == shell; });
    if (!ended) {
        ::kill(-shell, SIGKILL);
        ::waitpid(shell, nullptr, 0);
    }
    ::close(fifo);
    EXPECT_TRUE(ended);
    EXPECT_EQ(ReadFile(dir / "ran.txt"), "1\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
}

// A write still under way when a signal comes (here made by another process 300 ms later, on
// the descriptor they share) lands before the file is cut back, never after it: the append is
// cut back to the old bytes all the same.
TEST_F(PlaitrexJoinTest, NoByteLandsAfterTheCutBack) {
#if defined(PLAITREX_SIGNALS_HELD_BACK)
    GTEST_SKIP() << "ThreadSanitizer holds signals back until a call returns";
#endif
    std::filesystem::create_directory(dir / "out");
    WriteFile(dir / "out/log.txt", "old\n");
    WriteFile(dir / "in.txt", "a\nb\n");
    const pid_t pid =
        Spawn(dir / "out", {PLAITREX_JOIN, "-a", "-o", "log.txt", "../in.txt"},
              {"ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD=" FAILING_WRITE,
               "PLAITREX_LATE_WRITE=log.txt", "PLAITREX_LATE_WRITE_MARK=" + (dir / "mark")});
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir / "mark"); }));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Ending(WaitStatus(pid)), Killed(SIGTERM));
    std::this_thread::sleep_for(400ms);  // a write left to another process would be done now
    EXPECT_EQ(ReadFile(dir / "out/log.txt"), "old\n");
}

// With --sync, a signal while the new file is flushed, before it takes the name, leaves the old
// file byte for byte and no other file.
TEST_F(PlaitrexJoinTest, ASignalDuringTheFlushKeepsTheOldFile) {
    std::filesystem::create_directory(dir / "out");
    WriteFile(dir / "out/out.txt", "old\n");
    WriteFile(dir / "in.txt", "a\nb\n");
    WriteFile(dir / "gate", "");
    for (const bool unnamed : {true, false}) {
        std::filesystem::remove(dir / "gate.held");
        const auto before = test::FolderContents(dir / "out");
        std::vector<std::string> environment = {"ASAN_OPTIONS=verify_asan_link_order=0",
                                                "PLAITREX_HOLD_SYNC=out.txt",
                                                "PLAITREX_HOLD_GATE=" + (dir / "gate")};
        environment.push_back(std::string("LD_PRELOAD=") + FAILING_SYNC +
                              (unnamed ? "" : ":" NO_TMPFILE));
        if (!unnamed) environment.push_back("PLAITREX_NO_TMPFILE=1");
        const pid_t pid = Spawn(
            dir / "out", {PLAITREX_JOIN, "--sync", "-o", "out.txt", "../in.txt"}, environment);
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir / "gate.held"); }));
        ::kill(pid, SIGTERM);
        EXPECT_EQ(Ending(WaitStatus(pid)), Killed(SIGTERM)) << unnamed;
        EXPECT_EQ(test::FolderContents(dir / "out"), before) << unnamed;
    }
}

// Starts a run that appends to out/log.txt ("old\n") until the file ../go is made, then fails
// on a byte that is not UTF-8, its message in err.txt; returns once it has begun to write.
std::thread AppendFailingOnGo(const TempDir& dir) {
    std::filesystem::create_directory(dir / "out");
    WriteFile(dir / "out/log.txt", "old\n");
    const std::string command =
        "cd '" + (dir / "out") +
        "' && (yes 'a line' | head -c 2000000; while [ ! -e ../go ]; do sleep 0.02; done; "
        "printf '\\377\\n') | " PLAITREX_JOIN " -e UTF-8 -n 1 --lf -a -o log.txt 2> ../err.txt";
    std::thread run([command] { EXPECT_EQ(ExitCode(std::system(command.c_str())), 1); });
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::file_size(dir / "out/log.txt") > 4; }));
    return run;
}

// An append during which another program appends a line, then a failure: the other line stays,
// and the message says where the run's partial text lies.
TEST_F(PlaitrexJoinTest, AFailedAppendKeepsWhatAnotherProgramAppended) {
    std::thread run = AppendFailingOnGo(dir);
    std::ofstream(dir / "out/log.txt", std::ios::app) << "another program's line\n";
    WriteFile(dir / "go", "");
    run.join();
    EXPECT_NE(ReadFile(dir / "out/log.txt").find("\nanother program's line\n"), std::string::npos);
    const std::string err = ReadFile(dir / "err.txt");
    EXPECT_TRUE(err.starts_with("plaitrex-join: standard input: byte ")) << err;
    EXPECT_TRUE(err.find(" (bytes 5 to ") != std::string::npos &&
                err.ends_with(" of log.txt are a partial join)\n"))
        << err;
}

// A file appended to that is renamed during the run (a log rotated), then a failure: the file
// appended to is cut back, and the message says so of it, not of the new file under the name.
TEST_F(PlaitrexJoinTest, AFailureCutsBackTheRotatedAppendAndSaysSo) {
    std::thread run = AppendFailingOnGo(dir);
    std::filesystem::rename(dir / "out/log.txt", dir / "out/log.1");
    WriteFile(dir / "out/log.txt", "new\n");
    WriteFile(dir / "go", "");
    run.join();
    EXPECT_EQ(ReadFile(dir / "out/log.1"), "old\n");
    EXPECT_EQ(ReadFile(dir / "out/log.txt"), "new\n");
    const std::string err = ReadFile(dir / "err.txt");
    EXPECT_TRUE(
        err.ends_with(" (the file it appended to (since renamed) was cut back to its "
                      "length before)\n"))
        << err;
}

// The input is never the output, whatever names them: standard output a redirection onto the
// input file (>>, 1<>) is refused as -o naming it is, the file left as it was; a FIFO as
// standard output is never compared.
TEST_F(PlaitrexJoinTest, TheInputIsNeverTheOutput) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
    WriteFile(dir / "F", text);
    const struct {
        std::string redirections, message;
    } cases[] = {
        {"-o - F >> F", "standard output: input file F is the output file"},
        {"< F >> F", "standard output: input file standard input is the output file"},
        {"-o - F 1<> F", "standard output: input file F is the output file"},
        {"-o /dev/stdout F >> F", "/dev/stdout: input file F is the output file"},
    };
    for (const auto& c : cases) {
        const std::string command = "cd '" + dir.path().string() + "' && " PLAITREX_JOIN " -n 2 " +
                                    c.redirections + " 2> err.txt";
        EXPECT_EQ(ExitCode(std::system(command.c_str())), 1) << c.redirections;
        EXPECT_EQ(ReadFile(dir / "err.txt"), "plaitrex-join: " + c.message + "\n")
            << c.redirections;
        EXPECT_EQ(ReadFile(dir / "F"), text) << c.redirections;
    }
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string command = "cd '" + dir.path().string() + "' && (cat fifo > copy &) && " +
                                PLAITREX_JOIN " -n 2 -o - F > fifo";
    EXPECT_EQ(ExitCode(std::system(command.c_str())), 0);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(dir / "copy").size() > 0; }));
    EXPECT_TRUE(ReadFile(dir / "copy").starts_with("line 0 line 1\n"));
}

// A byte-order mark that begins the text goes out where the output begins, never into the middle
// of a file appended to that holds text already, even when short reads cut it.
TEST_F(PlaitrexJoinTest, AByteOrderMarkBeginsTheOutputOnly) {
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string before;  // the output's bytes, or "-" for no file
        std::string input;   // a shell command writing the input
        std::string after;
    } cases[] = {
        {"appended to text", "old\n", "printf '\\357\\273\\277a\\nb\\n'", "old\na b\n"},
        {"a new file", "-", "printf '\\357\\273\\277a\\nb\\n'", mark + "a b\n"},
        {"an empty file", "", "printf '\\357\\273\\277a\\nb\\n'", mark + "a b\n"},
        {"cut by short reads", "old\n",
         "printf '\\357'; sleep 0.2; printf '\\273'; sleep 0.2; printf '\\277a\\nb\\n'",
         "old\na b\n"},
        {"half a mark, then the end", "old\n", "printf '\\357\\273'", "old\n\xEF\xBB \n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "out.txt");
        if (c.before != "-") WriteFile(dir / "out.txt", c.before);
        const std::string command = "cd '" + dir.path().string() + "' && (" + c.input + ") | " +
                                    PLAITREX_JOIN " -a -o out.txt";
        EXPECT_EQ(ExitCode(std::system(command.c_str())), 0) << c.name;
        EXPECT_EQ(ReadFile(dir / "out.txt"), c.after) << c.name;
    }
}

// A descriptor named by its path is the process's own, written with its O_APPEND and offset:
// an append redirection keeps what the file held. An input named by a descriptor, or that is no
// file, goes to standard output without -o, and no file is made from its name.
TEST_F(PlaitrexJoinTest, DescriptorsNamedByTheirPaths) {
    const std::string folder = "cd '" + dir.path().string() + "' && ";
    const struct {
        const char* command;
        const char* file;
        const char* expected;
    } cases[] = {
        {"printf 'x\\n' > log && seq 4 | " PLAITREX_JOIN " -o /dev/stdout >> log", "log",
         "x\n1 2\n3 4\n"},
        {"printf 'x\\n' > log && seq 4 | " PLAITREX_JOIN " -o /dev/fd/3 3>> log", "log",
         "x\n1 2\n3 4\n"},
        {"seq 4 | " PLAITREX_JOIN " -n 2 /dev/stdin > out", "out", "1 2\n3 4\n"},
        {"seq 4 > in && " PLAITREX_JOIN " -n 2 /dev/stdin < in > out", "out", "1 2\n3 4\n"},
        {"mkfifo fifo && { seq 4 > fifo & } && " PLAITREX_JOIN " fifo > out", "out", "1 2\n3 4\n"},
    };
    for (const auto& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::filesystem::remove_all(entry.path());
        }
        EXPECT_EQ(ExitCode(std::system((folder + c.command).c_str())), 0) << c.command;
        EXPECT_EQ(ReadFile(dir / c.file), c.expected) << c.command;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename();
            EXPECT_TRUE(name == "log" || name == "out" || name == "in" || name == "fifo")
                << c.command << " made " << name;
        }
    }
}

// With --sync a file written anew is flushed before it takes the name: a flush that fails
// leaves the old file. Without it, as paste and sort, nothing is flushed.
TEST_F(PlaitrexJoinTest, SyncFlushesBeforeTheNameIsTaken) {
    std::filesystem::create_directory(dir / "w");
    WriteFile(dir / "w/in.txt", "a\nb\n");
    WriteFile(dir / "w/out.txt", "old\n");
    const std::string failingSync = "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" FAILING_SYNC
                                    " PLAITREX_FAIL_SYNC=out.txt ";
    const std::string sync = InFolder(dir / "w", failingSync, "--sync -o out.txt in.txt");
    EXPECT_EQ(ExitCode(std::system(sync.c_str())), 1);
    EXPECT_EQ(ReadFile(dir / "err.txt"),
              "plaitrex-join: out.txt: Input/output error (the file was left as it was)\n");
    EXPECT_EQ(test::FolderContents(dir / "w").size(), 2u);
    EXPECT_EQ(ReadFile(dir / "w/out.txt"), "old\n");
    const std::string plain = InFolder(dir / "w", failingSync, "-o out.txt in.txt");
    EXPECT_EQ(ExitCode(std::system(plain.c_str())), 0);
    EXPECT_EQ(ReadFile(dir / "w/out.txt"), "a b\n");
}

// A run killed outright (SIGKILL, the OOM killer) mid-write leaves the old file byte for byte:
// with a file that has no name until complete, nothing else; where the file system refuses
// one, at most the temporary file, which no other user could read meanwhile.
TEST_F(PlaitrexJoinTest, AKillMidWriteLeavesTheOldFile) {
    std::filesystem::create_directory(dir / "w");
    for (const bool unnamed : {true, false}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir / "w")) {
            std::filesystem::remove(entry.path());
        }
        WriteFile(dir / "w/out.txt", "the user's own\n");
        const std::string setup =
            unnamed ? ""
                    : "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" NO_TMPFILE
                      " PLAITREX_NO_TMPFILE=1 ";
        const std::string command =
            "cd '" + (dir / "w") + "' && { " + setup + PLAITREX_JOIN +
            " -n 1 --lf -o out.txt /dev/zero 2> ../err.txt & } && pid=$! && i=0 && "
            "while ! ls -l /proc/$pid/fd 2>/dev/null | grep -q 'out.txt.plaitrex-\\|/#.*(deleted)' "
            "&& [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done; stat -c %a .out.txt.plaitrex-* "
            "> ../mode.txt 2>/dev/null; kill -KILL $pid; wait $pid";
        EXPECT_EQ(ExitCode(std::system(command.c_str())), 128 + SIGKILL) << unnamed;
        EXPECT_EQ(ReadFile(dir / "w/out.txt"), "the user's own\n") << unnamed;
        // names only: a temporary file left may be large
        const auto left = std::distance(std::filesystem::directory_iterator(dir / "w"), {});
        if (unnamed) {
            EXPECT_EQ(left, 1);
        } else {
            EXPECT_LE(left, 2);
            EXPECT_EQ(ReadFile(dir / "mode.txt"), "600\n");
        }
    }
}

// A hangup that was ignored when the run started (nohup, trap '' HUP) stays ignored: the run
// goes on to its end.
TEST_F(PlaitrexJoinTest, AnIgnoredHangupStaysIgnored) {
    const std::string command =
        "cd '" + dir.path().string() +
        "' && trap '' HUP && { (printf 'a\\nb\\n'; sleep 0.6; printf 'c\\nd\\n') | "
        "exec " PLAITREX_JOIN
        " -n 2 -o out.txt & } && pid=$! && sleep 0.3 && kill -HUP $pid; wait $pid";
    EXPECT_EQ(ExitCode(std::system(command.c_str())), 0);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "a b\nc d\n");
}

// A full disk ends a run on endless input at once: it does not read on to the input's end.
TEST_F(PlaitrexJoinTest, AFullDiskEndsARunOnEndlessInput) {
    const std::string command =
        "cd '" + dir.path().string() +
        "' && ulimit -f 1024 && trap '' XFSZ && yes 'a line' | timeout 20 " PLAITREX_JOIN
        " --lf -o out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // timeout would say 124
    EXPECT_EQ(ReadFile(dir / "err.txt"),
              "plaitrex-join: out.txt: File too large (no file was made)\n");
}

// An input that gives no text is refused before the output is touched; one that never ends (a
// FIFO that its writer keeps open, /dev/zero) leaves the output as it was when the run is ended.
TEST_F(PlaitrexJoinTest, AnInputThatGivesNoTextLeavesTheOutputAsItWas) {
    std::filesystem::create_directory(dir / "in");
    std::filesystem::create_directory(dir / "in/dir.d");
    ASSERT_EQ(::mkfifo((dir / "in/fifo").c_str(), 0600), 0);
    WriteFile(dir / "in/dirMerge2.d", "the user's own\r\n");
    WriteFile(dir / "in/out.txt", "the user's own\r\n");
    const auto before = test::FolderContents(dir / "in");
    const struct {
        std::string arguments, message;
    } refused[] = {
        {"--lf dir.d", "plaitrex-join: dir.d: Is a directory (the file was left as it was)\n"},
        {"-o out.txt < dir.d",
         "plaitrex-join: standard input: Is a directory (the file was left as it was)\n"},
        {"-o out.txt /proc/self/mem",
         "plaitrex-join: /proc/self/mem: Input/output error (the file was left as it was)\n"},
    };
    for (const auto& c : refused) {
        const std::string command = InFolder(dir / "in", "", c.arguments);
        EXPECT_EQ(ExitCode(std::system(command.c_str())), 1) << c.arguments;
        EXPECT_EQ(ReadFile(dir / "err.txt"), c.message) << c.arguments;
        EXPECT_EQ(test::FolderContents(dir / "in"), before) << c.arguments;
    }
    // The FIFO's writer writes a line without its end, longer than what decides the encoding,
    // and keeps the FIFO open.
    std::thread writer([this] {
        const int fd = ::open((dir / "in/fifo").c_str(), O_WRONLY);
        const std::string line(70000, 'a');
        EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::sleep(1);
        ::close(fd);
    });
    for (const char* input : {"fifo", "/dev/zero"}) {
        const std::string command = InFolder(dir / "in", "", "-o out.txt " + std::string(input));
        EXPECT_EQ(TerminatedOnceWriting(dir / "in", command), 128 + SIGTERM) << input;
        EXPECT_EQ(test::FolderContents(dir / "in"), before) << input;
    }
    // should the program not have opened it, open it here, so that the writer does not wait on
    ::close(::open((dir / "in/fifo").c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
}

// A replaced file keeps its permission bits, its owner and group, and its links: a symbolic
// link stays and names the new text, in the folder of the file it names; another name of a
// file with several hard links keeps the old text.
TEST_F(PlaitrexJoinTest, AReplacedFileKeepsItsModeOwnerAndLinks) {
    WriteFile(dir / "in.txt", "new\r\n");
    std::filesystem::create_directory(dir / "sub");
    WriteFile(dir / "sub/target.txt", "old\r\n");
    std::filesystem::create_symlink("sub/target.txt", dir / "link.txt");
    WriteFile(dir / "kept.txt", "old\r\n");
    std::filesystem::permissions(dir / "kept.txt", std::filesystem::perms(0640));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir / "kept.txt").c_str(), 65534, 65534), 0);
    }
    WriteFile(dir / "linked.txt", "old\r\n");
    std::filesystem::create_hard_link(dir / "linked.txt", dir / "other name.txt");
    for (const char* output : {"link.txt", "kept.txt", "linked.txt"}) {
        EXPECT_EQ(Run({"-n", "1", "-o", output, "in.txt"}).exitCode, 0) << output;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(ReadFile(dir / "sub/target.txt"), "new\r\n");
    EXPECT_EQ(ReadFile(dir / "kept.txt"), "new\r\n");
    struct stat kept {};
    ASSERT_EQ(::stat((dir / "kept.txt").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(kept.st_uid, 65534u);
        EXPECT_EQ(kept.st_gid, 65534u);
    }
    EXPECT_EQ(ReadFile(dir / "linked.txt"), "new\r\n");
    EXPECT_EQ(ReadFile(dir / "other name.txt"), "old\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "sub"), {}), 1);
}

// In a folder where no temporary file may be made, a writable file cannot be replaced safely:
// it is refused and kept, as QSaveFile and sed -i refuse it, unless --in-place asks for it to be
// written in place; only there can a failure leave it incomplete, and the message says so.
// Standard output, named in any way, is written in place too, and a failure adds nothing about
// a file.
TEST_F(PlaitrexJoinTest, WhatCannotBeReplacedIsRefusedOrWrittenInPlace) {
    std::string text;
    while (text.size() < (4u << 20)) text += "a line of text\r\n";
    WriteFile(dir / "in.txt", text);
    std::filesystem::create_directory(dir / "ro");
    WriteFile(dir / "ro/out.txt", "old\r\n");
    std::filesystem::permissions(dir / "ro/out.txt", std::filesystem::perms(0666));
    std::filesystem::permissions(dir / "ro", std::filesystem::perms(0555));
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    // root may make files in any folder: the run is made as nobody then.
    const std::string user =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    const std::string in =
        "cd '" + dir.path().string() + "' && printf 'a\\r\\nb\\r\\n' > small.txt && ";
    std::string command = in + user + " " PLAITREX_JOIN " -o ro/out.txt small.txt 2> err.txt";
    EXPECT_EQ(ExitCode(std::system(command.c_str())), 1);
    EXPECT_EQ(ReadFile(dir / "err.txt"),
              "plaitrex-join: cannot make a new file in ro, so ro/out.txt cannot be replaced "
              "safely (the file was left as it was)\n");
    EXPECT_EQ(ReadFile(dir / "ro/out.txt"), "old\r\n");
    command = in + user + " " PLAITREX_JOIN " --in-place -o ro/out.txt small.txt";
    EXPECT_EQ(ExitCode(std::system(command.c_str())), 0);
    EXPECT_EQ(ReadFile(dir / "ro/out.txt"), "a b\r\n");
    // An input that gives no text is found out before such a file is opened and emptied.
    command = "cd '" + dir.path().string() + "' && " + user +
              " " PLAITREX_JOIN " --in-place -o ro/out.txt ro";
    EXPECT_EQ(ExitCode(std::system(command.c_str())), 1);
    EXPECT_EQ(ReadFile(dir / "ro/out.txt"), "a b\r\n");
    command = "cd '" + dir.path().string() + "' && ulimit -f 1024 && trap '' XFSZ && " + user +
              " " PLAITREX_JOIN " --in-place -o ro/out.txt in.txt 2> err.txt";
    EXPECT_EQ(ExitCode(std::system(command.c_str())), 1);
    EXPECT_EQ(ReadFile(dir / "err.txt"),
              "plaitrex-join: ro/out.txt: File too large (the file is incomplete)\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "ro"), {}), 1);
    std::filesystem::permissions(dir / "ro", std::filesystem::perms(0755));
    for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        command = "cd '" + dir.path().string() + "' && " PLAITREX_JOIN " -o " + name +
                  " in.txt > /dev/full 2> err.txt";
        EXPECT_EQ(ExitCode(std::system(command.c_str())), 1) << name;
        const std::string shown = name == std::string("-") ? "standard output" : name;
        EXPECT_EQ(ReadFile(dir / "err.txt"),
                  "plaitrex-join: " + shown + ": No space left on device\n")
            << name;
    }
}

// A FIFO is read as it comes, as standard input from a pipe is.
TEST_F(PlaitrexJoinTest, ReadsAFifo) {
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    std::thread writer([this] {
        std::ofstream fifo(dir / "fifo.txt", std::ios::binary);
        for (int i = 0; i < 30000; ++i) fifo << "line " << i << "\r\n";
    });
    const Result result = Run({"-n", "30000", "-o", "-", "fifo.txt"});
    // should the program not have opened it, open it here, so that the writer does not wait on
    ::close(::open((dir / "fifo.txt").c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    EXPECT_EQ(result.out.rfind("line 0 line 1 ", 0), 0u);
}

// A byte-order mark that a short read from a pipe cuts stays a mark under --translate: the text's
// start is forgotten only once the translator has read something of it.
TEST_F(PlaitrexJoinTest, AMarkCutByAShortReadIsNoCharacterToTranslate) {
    const std::string command = "cd '" + dir.path().string() +
                                "' && (printf '\\357'; sleep 0.2; printf '\\273\\277a\\tb\\n') | "
                                "exec " PLAITREX_JOIN " -e UTF-8 --translate=# -o - > out.txt";
    ASSERT_EQ(ExitCode(std::system(command.c_str())), 0);
    EXPECT_EQ(ReadFile(dir / "out.txt"),
              "\xEF\xBB\xBF"
              "a#b \n");
}

// Read as it comes, in short reads that cut anything: a character, a grapheme cluster, the wait
// for the first line end that sets the rule. Each piece is written on its own, the reader
// waiting for it, after a first one of 64 KiB (what decides the encoding comes whole).
TEST_F(PlaitrexJoinTest, ShortReadsCutNothing) {
    const std::string line(std::size_t{64} << 10, 'x');  // the start of the first line
    std::string lines;                                   // lines of their own
    for (int i = 0; i < 32768; ++i) lines += "x\n";
    std::string padded;
    for (int i = 0; i < 32768; ++i) padded += "x   \n";
    const struct {
        std::vector<std::string> arguments, pieces;
        std::string output;
    } cases[] = {
        {{"-n", "1", "-t#"}, {line + "\xE2", "\x82", "\xAC\t\r\n"}, line + "##\r\n"},  // one '€'

        {{"-n", "1", "-w", "4"},
         {lines + "a\xF0\x9F\x91\x8D", "\xF0\x9F\x8F\xBD", "\n"},
         padded + "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \n"},
        {{"-n", "2"}, {line + "abc", "\ndef", "\n"}, line + "abc def\n"},
        {{"-n", "2"}, {line + "abc", "\r", "\ndef\r\n"}, line + "abc def\r\n"},
        // records, and their lines, cut by the reads
        {{"-p"}, {line + "a\nb", "\n", "\n", "c\n \n", "\nd"}, line + "a b\nc\nd\n"},
        {{"-r", "^#"}, {line + "\n#", "1\ny\n", "#2", "\n"}, line + "\n#1 y\n#2\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "fifo.txt");
        ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
        std::thread writer([&] {
            const int fd = ::open((dir / "fifo.txt").c_str(), O_WRONLY);
            for (const std::string& piece : c.pieces) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                EXPECT_EQ(::write(fd, piece.data(), piece.size()),
                          static_cast<ssize_t>(piece.size()));
            }
            ::close(fd);
        });
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-o", "-", "fifo.txt"});
        const Result result = Run(arguments);
        ::close(::open((dir / "fifo.txt").c_str(), O_RDONLY | O_NONBLOCK));
        writer.join();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(result.out == c.output) << ::testing::PrintToString(c.arguments);
    }
}

// Converts bytes with a program nobody here wrote: iconv, or Python's codecs ("python:NAME",
// read into UTF-8).
std::string Converted(const TempDir& dir, const std::string& bytes, const std::string& from,
                      const std::string& to = "UTF-8") {
    WriteFile(dir / "peer.in", bytes);
    const std::string command =
        from.starts_with("python:")
            ? "python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "
              "encoding=sys.argv[2], newline=\"\").read().encode())' peer.in " +
                  from.substr(7)
            : "iconv -f " + from + " -t " + to + " peer.in";
    EXPECT_EQ(ExitCode(std::system(
                  ("cd '" + dir.path().string() + "' && " + command + " > peer.out").c_str())),
              0)
        << command;
    return ReadFile(dir / "peer.out");
}

// A text in another encoding joins as its UTF-8 does, character for character, and is written
// back in its own encoding: iconv reads the output as the UTF-8 join, and writes that join as
// the same bytes.
TEST_F(PlaitrexJoinTest, EncodingsJoinAsTheirUtf8Does) {
    const std::string latin = "Café\tau lait\r\nnaïve, €5\r\n\"élan\"\r\nZoë\r\n";
    const std::string cyrillic = "Привет\tмир\r\nжизнь, да\r\n\"ёж\"\r\nЖук\r\n";
    // Pairs that are valid UTF-8 in windows-1251 (a capital and ё, », і, ї, є), a page's
    // letters, curly quotes and the euro.
    const std::string russian = "Пётр пишет: «ВЕКТОР»\r\nЇжак і Єва, жук\r\nЖук\r\n";
    const std::string czech = "Příliš žluťoučký\r\nkůň úpěl\r\nďábelské ódy\r\n";
    const std::string quoted = "“Café” costs 5 €\r\n‘naïve’ – élan\r\nZoë\r\n";
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        std::string encoding;  // iconv's name
        std::vector<std::string> arguments;
        std::string byteOrderMark, text, pattern;
    } encodings[] = {
        {"UTF-8", {}, "", latin, "é|ë"},
        {"UTF-8", {}, mark, latin, "é|ë"},
        {"UTF-16LE", {}, "\xFF\xFE", latin, "é|ë"},
        {"UTF-16BE", {}, "\xFE\xFF", cyrillic, "ж|Ж"},
        {"WINDOWS-1252", {}, "", latin, "é|ë"},
        {"WINDOWS-1251", {"--fallback-encoding=cp1251"}, "", cyrillic, "ж|Ж"},
        {"ISO-8859-15", {"-e", "ISO-8859-15"}, "", latin, "é|ë"},
        {"WINDOWS-1251", {"--fallback-encoding=windows-1251"}, "", russian, "ж|Ж"},
        {"WINDOWS-1250", {"--fallback-encoding=windows-1250"}, "", czech, "ů|ó"},
        {"WINDOWS-1252", {}, "", quoted, "é|ë"},
        {"UTF-16LE", {}, "", latin, "é|ë"},  // without a mark, written back without one
        {"UTF-16BE", {}, "", cyrillic, "ж|Ж"},
        {"UTF-32LE", {}, "\xFF\xFE\0\0"s, latin, "é|ë"},
        {"UTF-32BE", {}, "\0\0\xFE\xFF"s, cyrillic, "ж|Ж"},
    };
    for (const auto& e : encodings) {
        const std::vector<std::vector<std::string>> modes = {
            {"-n", "2", "-w", "8"}, {"-n", "3", "--csv"}, {"-r", e.pattern}, {"-n", "2", "-t#"}};
        const std::string utf8 = (e.byteOrderMark.empty() ? "" : mark) + e.text;
        const std::string input = e.byteOrderMark + Converted(dir, e.text, "UTF-8", e.encoding);
        for (const auto& mode : modes) {
            const std::string name = e.encoding + (e.byteOrderMark.empty() ? "" : " BOM") + " " +
                                     ::testing::PrintToString(mode);
            const Result joined = Run(mode, utf8);
            std::vector<std::string> arguments = mode;
            arguments.insert(arguments.end(), e.arguments.begin(), e.arguments.end());
            const Result result = Run(arguments, input);
            ASSERT_EQ(result.exitCode, 0) << name << result.err;
            EXPECT_EQ(Converted(dir, result.out, e.encoding), joined.out) << name;
            EXPECT_EQ(Converted(dir, joined.out, "UTF-8", e.encoding), result.out) << name;
        }
    }
    // Python reads the output too, by its byte-order mark and by its code page.
    const std::string utf16 = "\xFF\xFE" + Converted(dir, latin, "UTF-8", "UTF-16LE");
    EXPECT_EQ(Converted(dir, Run({"-n", "2"}, utf16).out, "python:utf-16"),
              Run({"-n", "2"}, latin).out);
    const std::string cp1252 = Converted(dir, latin, "UTF-8", "WINDOWS-1252");
    EXPECT_EQ(Converted(dir, Run({"-n", "4", "-w", "9"}, cp1252).out, "python:cp1252"),
              Run({"-n", "4", "-w", "9"}, latin).out);
    // Each letter is one character to translate: none is taken with the next for UTF-8.
    EXPECT_EQ(Run({"-n", "1", "--fallback-encoding=windows-1251", "--translate=#"},
                  Converted(dir, "Фёдор\r\nИмя\r\n", "UTF-8", "WINDOWS-1251"))
                  .out,
              "#####\r\n###\r\n");
}

// A byte-order mark is the output's, never part of a field: it comes first, then the quoted
// field, and a CSV reader that takes the mark off reads the fields as they were.
TEST_F(PlaitrexJoinTest, TheMarkComesBeforeTheFirstField) {
    const std::string text = "a,b\r\nc\r\n";
    const struct {
        std::string input, python;
    } marked[] = {
        {"\xEF\xBB\xBF" + text, "utf-8-sig"},
        {"\xFF\xFE" + Converted(dir, text, "UTF-8", "UTF-16LE"), "utf-16"},
    };
    WriteFile(dir / "read.py",
              "import csv, sys\n"
              "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
              "    print('|'.join(next(csv.reader(f))), end='')\n");
    for (const auto& m : marked) {
        WriteFile(dir / "marked.txt", m.input);
        ASSERT_EQ(Run({"--csv", "-n", "2", "-o", "out.csv", "marked.txt"}).exitCode, 0);
        const std::string command = "cd '" + dir.path().string() + "' && python3 read.py out.csv " +
                                    m.python + " > read.txt";
        ASSERT_EQ(std::system(command.c_str()), 0) << m.python;
        EXPECT_EQ(ReadFile(dir / "read.txt"), "a,b|c") << m.python;
        EXPECT_EQ(Converted(dir, ReadFile(dir / "out.csv"), "python:" + m.python), "\"a,b\",c\r\n")
            << m.python;
    }
}

// -v says which encoding the input is read in, and why, on standard error.
TEST_F(PlaitrexJoinTest, VerboseSaysWhatWasRead) {
    const struct {
        std::vector<std::string> arguments;
        std::string input, said;
    } cases[] = {
        {{}, "ab\n", "UTF-8 (no byte-order mark; UTF-8 in its first 64 KiB)"},
        {{},
         "\xEF\xBB\xBF"
         "ab\n",
         "UTF-8 (its byte-order mark)"},
        {{"--fallback-encoding=windows-1251"},
         "\xCF\xB8\xF2\xF0\n",
         "windows-1251 (no byte-order mark; not UTF-8 in its first 64 KiB)"},
        {{},
         "\x81\xE9\n",
         "UTF-8 (no byte-order mark; not UTF-8, but windows-1252 leaves a byte of its first 64 "
         "KiB undefined)"},
        {{}, "a\0\n\0"s, "UTF-16 LE (no byte-order mark; its units are UTF-16 text)"},
        {{"-e", "KOI8-R"}, "ab\n", "KOI8-R (chosen by -e)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("-v");
        const Result result = Run(arguments, c.input);
        EXPECT_EQ(result.exitCode, 0) << c.said;
        EXPECT_EQ(result.err, "standard input: " + c.said + "\n");
    }
    EXPECT_EQ(Run({}, "ab\n").err, "");  // said only when asked
}

// --output-encoding writes the join in another encoding: with a byte-order mark only where
// the input had one and the encoding has one.
TEST_F(PlaitrexJoinTest, OutputEncoding) {
    const std::string utf16 = "\xFF\xFE" + Converted(dir, "Café\nnaïve\n", "UTF-8", "UTF-16LE");
    const struct {
        std::vector<std::string> arguments;
        std::string input, output;
    } cases[] = {
        {{"--output-encoding=windows-1252"}, utf16, "Caf\xE9 na\xEFve\n"},
        {{"--output-encoding=UTF-8"},
         utf16,
         "\xEF\xBB\xBF"
         "Café naïve\n"},
        {{"--output-encoding=UTF-16BE"},
         "\xEF\xBB\xBF"
         "é\n",
         "\xFE\xFF\0\xE9\0 \0\n"s},
        {{"--output-encoding=UTF-16LE"}, "é\n", "\xE9\0 \0\n\0"s},
        {{"-e", "windows-1252", "--output-encoding=utf8"}, "\x80\n", "€ \n"},
        // UTF-8 with a mark, valid or not, as it always was
        {{},
         "\xEF\xBB\xBF"
         "a\xE9\n",
         "\xEF\xBB\xBF"
         "a\xE9 \n"},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments, c.input);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.output) << ::testing::PrintToString(c.arguments);
    }
    // UTF-16 written without a mark is read back as UTF-16.
    const std::string text = "Café\nnaïve\nПривет\n";
    const std::string unmarked = Run({"-n", "1", "--output-encoding=UTF-16LE"}, text).out;
    EXPECT_EQ(Run({"-n", "1", "--output-encoding=UTF-8"}, unmarked).out, text);
}

// UTF-16 is cut into lines at its own line ends (CR LF, LF, a lone CR), however the reads cut
// its units, its surrogate pairs and its byte-order mark; the first 64 KiB decide the encoding
// of a pipe as they do of a file, whatever the reads.
TEST_F(PlaitrexJoinTest, ReadsCutNoUnit) {
    const std::string le = Converted(dir, "a\r\nb\nc\rd😀\r\ne\r\n", "UTF-8", "UTF-16LE");
    const std::string whole = "\xFF\xFE" + le;
    const std::string joined = Converted(dir, Run({"-n", "2"}, whole).out, "UTF-16LE");
    EXPECT_EQ(joined,
              "\xEF\xBB\xBF"
              "a b\nc\r\nd😀 e\r\n");  // the CR rule: an LF inside
    for (const std::size_t step : {1, 3}) {
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < whole.size(); at += step)
            pieces.push_back(whole.substr(at, step));
        std::filesystem::remove(dir / "fifo.txt");
        ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
        std::thread writer([&] {
            const int fd = ::open((dir / "fifo.txt").c_str(), O_WRONLY);
            for (const std::string& piece : pieces) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                EXPECT_EQ(::write(fd, piece.data(), piece.size()),
                          static_cast<ssize_t>(piece.size()));
            }
            ::close(fd);
        });
        const Result result = Run({"-n", "2", "-e", "UTF-16LE", "-o", "-", "fifo.txt"});
        ::close(::open((dir / "fifo.txt").c_str(), O_RDONLY | O_NONBLOCK));
        writer.join();
        EXPECT_EQ(Converted(dir, result.out, "UTF-16LE"), joined) << "step " << step;
    }
    // A byte that is not UTF-8 near the end of the first 64 KiB, the reads 500 bytes each: the
    // file is in the fallback code page, its later UTF-8 bytes two characters of it.
    const std::string text =
        std::string(65000, 'a') + "\xE9\n" + std::string(600, 'b') + "\xC3\xA9\n";
    WriteFile(dir / "late.txt", text);
    const std::string command =
        "cd '" + dir.path().string() +
        "' && python3 -c 'import sys, time\nd = open(\"late.txt\", \"rb\").read()\n"
        "for i in range(0, len(d), 500):\n sys.stdout.buffer.write(d[i:i + 500]); "
        "sys.stdout.flush(); time.sleep(0.001)' | " PLAITREX_JOIN
        " -n 1 --output-encoding=UTF-8 > piped.txt";
    ASSERT_EQ(ExitCode(std::system(command.c_str())), 0);
    const std::string piped = ReadFile(dir / "piped.txt");
    EXPECT_TRUE(piped == Run({"-n", "1", "--output-encoding=UTF-8", "late.txt", "-o", "-"}).out);
    EXPECT_EQ(piped.substr(64998, 6), "aaé\nb");
    EXPECT_TRUE(piped.ends_with("bÃ©\n")) << piped.substr(piped.size() - 12);
}

// Appending to a FIFO looks at no byte-order mark in it: what is in the FIFO is its reader's.
TEST_F(PlaitrexJoinTest, AppendingToAFifoReadsNothingOfIt) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int fd = ::open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK);  // both ends, held here
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\xFF\xFEXYZ", 5), 5);
    const Result result = Run({"-a", "-o", "fifo"}, "a\nb\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    char read[32];
    const ssize_t n = ::read(fd, read, sizeof read);
    ::close(fd);
    EXPECT_EQ(std::string(read, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
              "\xFF\xFEXYZa b\n");
}

// What the encodings refuse, each before it changes anything: bytes the byte-order mark's
// encoding breaks, a character the output's encoding cannot hold, appending across encodings,
// a name ICU does not know.
TEST_F(PlaitrexJoinTest, EncodingRefusals) {
    const std::filesystem::path folder = dir / "w";
    std::filesystem::create_directory(folder);
    WriteFile(folder / "kept.txt", "kept\n");
    WriteFile(folder / "utf16.txt",
              "\xFF\xFE"
              "k\0\n\0"s);
    WriteFile(folder / "odd.txt",
              "\xFF\xFE"
              "a\0\n\0b"s);
    WriteFile(folder / "lone.txt",
              "\xFF\xFE"
              "a\0\0\xD8\n\0"s);
    WriteFile(folder / "euro.txt", "a\n€\n");
    WriteFile(folder / "cp.txt", "\x81\n");
    WriteFile(folder / "bare16.txt", "k\0\n\0"s);
    WriteFile(folder / "utf32.txt",
              "\xFF\xFE\0\0"
              "k\0\0\0\n\0\0\0"s);
    const auto before = test::FolderContents(folder);
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"odd.txt", "-o", "kept.txt"},
         1,
         "w/odd.txt: the text ends inside a UTF-16 LE character, as its byte-order mark says the "
         "text is (the file was left as it was)"},
        {{"lone.txt", "-o", "new.txt"},
         1,
         "w/lone.txt: byte 5 is not UTF-16 LE (00 D8), as its byte-order mark says the text is "
         "(no file was made)"},
        {{"-e", "windows-1252", "cp.txt", "-o", "kept.txt"},
         1,
         "w/cp.txt: byte 1 is not windows-1252 (81) (the file was left as it was)"},
        // -e is an order for this text: a mark that names another encoding refuses it.
        {{"-e", "windows-1252", "utf16.txt", "-o", "new.txt"},
         1,
         "w/utf16.txt begins with a UTF-16 LE byte-order mark, but -e names windows-1252 (no "
         "file was made)"},
        {{"-e", "UTF-16LE", "utf32.txt", "-o", "kept.txt"},
         1,
         "w/utf32.txt begins with a UTF-32 LE byte-order mark, but -e names UTF-16LE (the file "
         "was left as it was)"},
        {{"euro.txt", "--output-encoding=latin1", "-o", "kept.txt"},
         1,
         "w/euro.txt: line 2 holds '€', which ISO-8859-1 cannot hold (the file was left as it "
         "was)"},
        {{"euro.txt", "--output-encoding=latin1", "-a", "-o", "kept.txt"},
         1,
         "w/euro.txt: line 2 holds '€', which ISO-8859-1 cannot hold (the file was cut back to "
         "its length before)"},
        {{"kept.txt", "-d", "€", "--output-encoding=ISO-8859-1", "-o", "new.txt"},
         1,
         "'€' cannot be written in ISO-8859-1 (no file was made)"},
        {{"kept.txt", "-tж", "-e", "cp1252", "-o", "new.txt"},
         1,
         "'ж' cannot be written in windows-1252 (no file was made)"},
        {{"kept.txt", "-a", "-o", "utf16.txt"},
         1,
         "w/utf16.txt is UTF-16 LE text; the join writes UTF-8 (the file was left as it was)"},
        {{"-e", "nonsense", "kept.txt"},
         2,
         "'nonsense' is no encoding ICU knows\nTry 'plaitrex-join --help' for more."},
        {{"--output-encoding=UTF-16", "kept.txt"},
         2,
         "'UTF-16' names no byte order: choose UTF-16LE or UTF-16BE\nTry 'plaitrex-join --help' "
         "for more."},
        {{"-e", "UTF-8", "--fallback-encoding=cp1252", "kept.txt"},
         2,
         "--encoding and --fallback-encoding cannot be given together\nTry 'plaitrex-join "
         "--help' for more."},
        // A file without a mark is told UTF-16 or not by its text.
        {{"utf16.txt", "-a", "-o", "kept.txt", "--output-encoding=UTF-16BE"},
         1,
         "w/kept.txt is UTF-8 text; the join writes UTF-16 BE (the file was left as it was)"},
        {{"kept.txt", "-a", "-o", "bare16.txt"},
         1,
         "w/bare16.txt is UTF-16 LE text; the join writes UTF-8 (the file was left as it was)"},
        // the last, as it changes the folder: between pages and UTF-8 nothing is claimed
        {{"utf16.txt", "-a", "-o", "kept.txt", "--output-encoding=windows-1252"}, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments)
            arguments.push_back(argument.ends_with(".txt") ? "w/" + argument : argument);
        const Result result = Run(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (c.exitCode == 0) continue;
        EXPECT_EQ(result.err, "plaitrex-join: " + c.message + "\n");
        EXPECT_EQ(test::FolderContents(folder), before) << c.message;
    }
}

TEST_F(PlaitrexJoinTest, HelpAndVersion) {
    const Result help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: plaitrex-join [OPTION]... [INPUT]\n", 0), 0u);
    EXPECT_EQ(Run({"-h"}).out, help.out);
    const Result version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "plaitrex-join " PLAITREX_VERSION "\n");
}

}  // namespace
}  // namespace plaitrex
