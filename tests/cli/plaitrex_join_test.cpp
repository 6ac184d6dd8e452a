// plaitrex-join run as a user runs it: the built program, its exit code, its output and its
// messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/input_text.h"
#include "engine/join.h"
#include "engine/translate.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace plaitrex {
namespace {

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
        {{"-n", "1"}, "", "", "\r\n"},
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
    const std::string texts[] = {"",    "a\r\nb", "a\r\r\nb\n\r\n", straddling,
                                 large, cut,      cutLong,          "\xEF\xBB\xBFx\r\ny\r\n"};
    const struct {
        std::vector<std::string> arguments;
        int count;
        bool spacePad;
        int width;
        std::string fill;  // "": no translation
        bool lf;
    } options[] = {
        {{"-n", "2"}, 2, true, -1, "", false},
        {{"-n", "3", "--no-space-pad", "-w", "4"}, 3, false, 4, "", false},
        {{"-n", "1", "-t"}, 1, true, -1, " ", false},
        {{"-n", "5", "-t*", "-w", "2"}, 5, true, 2, "*", false},
        {{"-n", "2", "-w", "9"}, 2, true, 9, "", false},
        {{"-n", "2", "-t\xC2\xB7", "-w", "3"}, 2, true, 3, "\xC2\xB7", false},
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
            window.OutputFileName = dir / "window.txt";
            if (!o.fill.empty()) TranslateNonPrinting(inputText, inputLength, o.fill);
            RunJoin(inputText, inputLength, window, total);

            std::vector<std::string> arguments = o.arguments;
            arguments.insert(arguments.end(), {"-o", "command.txt", "in.txt"});
            ASSERT_EQ(Run(arguments).exitCode, 0);
            EXPECT_TRUE(ReadFile(dir / "command.txt") == ReadFile(dir / "window.txt"))
                << text.size() << " bytes, " << ::testing::PrintToString(o.arguments);
        }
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
        ASSERT_EQ(Run({"-n", std::to_string(fields), "--csv", "-o", "command.csv", "records.txt"})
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
    WriteFile(dir / "nodot", "a\r\n");
    std::filesystem::create_directory(dir / "folder.txt");
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--bogus", "list.txt"}, 2, "plaitrex-join: unknown option '--bogus'\n"},
        {{"-x", "list.txt"}, 2, "plaitrex-join: unknown option '-x'\n"},
        {{"-n", "0", "list.txt"},
         2,
         "plaitrex-join: the count must be a whole number from 1 to 32766, not '0'\n"},
        {{"-n", "32767", "list.txt"}, 2, "not '32767'"},
        {{"-n", "1.5", "list.txt"}, 2, "not '1.5'"},
        {{"-n", "abc", "list.txt"}, 2, "not 'abc'"},
        {{"-w", "-1", "list.txt"}, 2, "the width must be a whole number from 0 to 32767, not '-1'"},
        {{"-w", "32768", "list.txt"}, 2, "not '32768'"},
        {{"-t", "list.txt", "-n"}, 2, "option '-n' needs a value"},
        {{"--translate=ab", "list.txt"}, 2, "--translate takes one character, not 'ab'"},
        {{"-t\xC2\xB7x", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xE9", "list.txt"}, 2, "--translate takes one character"},
        {{"-t\xC3", "list.txt"}, 2, "--translate takes one character"},
        {{"-d", "x\\", "list.txt"}, 2, "the delimiter list ends with a lone backslash"},
        {{"--quote", "--no-space-pad", "list.txt"},
         2,
         "--quote and --no-space-pad cannot be given"},
        {{"--no-space-pad", "--csv", "list.txt"}, 2, "cannot be given together"},
        {{"-d", ",", "--no-space-pad", "list.txt"},
         2,
         "--delimiters and --no-space-pad cannot be given together"},
        {{"--no-space-pad", "-d", ",", "list.txt"},
         2,
         "--delimiters and --no-space-pad cannot be given together"},
        {{"list.txt", "other.txt"}, 2, "one INPUT at the most, not 'other.txt'"},
        {{"missing.txt"}, 1, "plaitrex-join: missing.txt: No such file or directory\n"},
        {{"folder.txt", "-o", "-"}, 1, "plaitrex-join: folder.txt: Is a directory\n"},
        {{"-o", "no/such/out.txt", "list.txt"},
         1,
         "plaitrex-join: no/such/out.txt: No such file or directory\n"},
        {{"-o", "/dev/full", "list.txt"}, 1, "plaitrex-join: /dev/full: No space left on device\n"},
        {{"-o", "folder.txt", "list.txt"}, 1, "plaitrex-join: folder.txt: Is a directory\n"},
        {{"-o", "list.txt", "list.txt"},
         1,
         "plaitrex-join: list.txt: input file list.txt is the output file\n"},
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
        {{"-n", "32766"}, 0}, {{"-n", "32767"}, 2}, {{"--translate="}, 2}, {{"--translate=#"}, 0},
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

// A new output file gets what the umask leaves of read and write for everyone.
TEST_F(PlaitrexJoinTest, ANewOutputTakesTheUmask) {
    const mode_t earlier = ::umask(027);
    const Result result = Run({"-o", "out.txt"}, "a\r\n");
    ::umask(earlier);
    ASSERT_EQ(result.exitCode, 0);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "out.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A write that fails in the middle of a large join (the file size limit reached, as a full
// disk would be) is reported with the path and exit 1, never as a success.
TEST_F(PlaitrexJoinTest, AWriteFailingMidwayIsReported) {
    std::string text;
    while (text.size() < (8u << 20)) text += "a line of text\r\n";
    WriteFile(dir / "in.txt", text);
    // SIGXFSZ ignored, so that the write fails with EFBIG instead of ending the program. What
    // the run wrote is undone: a file written anew is removed, one appended to is put back.
    const struct {
        const char* options;
        bool existed;
        std::string message;
    } cases[] = {
        {"", false, "(the unfinished file was removed)"},
        {"", true, "(the unfinished file was removed)"},
        {"-a", true, "(the file was put back to its length before the join)"},
        {"-a", false, "(the unfinished file was removed)"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "out.txt");
        if (c.existed) WriteFile(dir / "out.txt", "old\r\nlines");
        const std::string command = "cd '" + dir.path().string() +
                                    "' && ulimit -f 4096 && trap '' XFSZ && exec " PLAITREX_JOIN
                                    " " +
                                    c.options + " -o out.txt in.txt 2> err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(ReadFile(dir / "err.txt"),
                  "plaitrex-join: out.txt: File too large " + c.message + "\n");
        if (c.options == std::string("-a") && c.existed) {
            EXPECT_EQ(ReadFile(dir / "out.txt"), "old\r\nlines");
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << c.options << c.existed;
        }
    }
}

// A close that fails (a delayed write error) is a failed run, never a success.
// A disk that fails for a moment, once in the middle of a long run, must never end in exit 0:
// the failing write is the writer thread's, and its error must reach the end of the run.
TEST_F(PlaitrexJoinTest, AWriteFailingOnceIsNeverLost) {
    std::string text;
    while (text.size() < (4u << 20)) text += "a line of text\r\n";
    WriteFile(dir / "in.txt", text);
    for (const char* at : {"1", "2", "5"}) {
        ::setenv("LD_PRELOAD", FAILING_WRITE, 1);
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        ::setenv("PLAITREX_FAIL_WRITE", "out.txt", 1);
        ::setenv("PLAITREX_FAIL_WRITE_AT", at, 1);
        const Result result = Run({"-o", "out.txt", "in.txt"});
        ::unsetenv("PLAITREX_FAIL_WRITE_AT");
        ::unsetenv("PLAITREX_FAIL_WRITE");
        ::unsetenv("ASAN_OPTIONS");
        ::unsetenv("LD_PRELOAD");
        EXPECT_EQ(result.exitCode, 1) << "write " << at;
        EXPECT_EQ(result.err,
                  "plaitrex-join: out.txt: Input/output error (the unfinished file "
                  "was removed)\n")
            << "write " << at;
    }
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
              "plaitrex-join: out.txt: File too large (the unfinished file was removed)\n");
}

// A read that fails is a failure, not the end of the input: never a short output and exit 0.
TEST_F(PlaitrexJoinTest, AReadErrorIsAFailure) {
    const Result result = Run({"-o", "out.txt", "/proc/self/mem"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "plaitrex-join: /proc/self/mem: Input/output error (the unfinished file "
              "was removed)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
}

TEST_F(PlaitrexJoinTest, AFailedCloseIsReported) {
    ::setenv("LD_PRELOAD", FAILING_CLOSE, 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    ::setenv("PLAITREX_FAIL_CLOSE", "out.txt", 1);
    const Result result = Run({"-o", "out.txt"}, "a\r\nb\r\n");
    ::unsetenv("PLAITREX_FAIL_CLOSE");
    ::unsetenv("ASAN_OPTIONS");
    ::unsetenv("LD_PRELOAD");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "plaitrex-join: out.txt: Input/output error (the unfinished file was removed)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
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

TEST_F(PlaitrexJoinTest, HelpAndVersion) {
    const Result help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: plaitrex-join [OPTION]... [INPUT]\n", 0), 0u);
    EXPECT_EQ(Run({"-h"}).out, help.out);
    const Result version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "plaitrex-join 2.1.33\n");
}

}  // namespace
}  // namespace plaitrex
