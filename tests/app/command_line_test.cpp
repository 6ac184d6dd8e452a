#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <optional>

#include "app/settings.h"
#include "app/startup.h"
#include "tests/support/settings_fixture.h"

namespace plaitrex {
namespace {

using test::ReadFile;
using test::WriteFile;

const char* const kRejectTitle = "Plaitrex Command line file does not exist";
const QString kRejectNote =
    "\r\n\r\nNote: Command line: Multi-Lines  space  filename with full path.\r\n\r\n"
    "OK to first go to interactive mode, Cancel to quit back to the command line\r\n";

class CommandLineTest : public test::SettingsFixture {
protected:
    CommandLineTest() {
        QDir().mkpath(Data(""));
        WriteFile(Data("list.txt").toStdString(), "a\r\nb\r\nc\r\nd\r\n");
        WriteFile(Data("empty.txt").toStdString(), "");
        WriteFile(Data("list").toStdString(), "x\r\n");
        WriteFile(Data(".hidden.txt").toStdString(), "h\r\n");
        QDir().mkpath(Data("folder.txt"));
    }

    QString Data(const QString& name) const {
        return Path("data") + (name.isEmpty() ? "" : "/" + name);
    }

    // The exit code, or nothing when the run returned to the window.
    std::optional<int> Run(const QString& command) {
        platform.commandText = command;
        try {
            Form_Load(*window, platform, store);
        } catch (const test::ProcessEnded& ended) {
            return ended.code;
        }
        return std::nullopt;
    }

    std::string Settings() { return ReadFile(Path("config/Plaitrex/Plaitrex.ini").toStdString()); }
};

// What each command line shows, how it ends and what it writes.
TEST_F(CommandLineTest, RunsTheCommandLine) {
    const struct {
        const char* name;
        QString command;
        std::deque<int> answers;
        std::vector<test::ShownMessage> messages;
        std::optional<int> exitCode;
        QString output;  // empty: no output file at all
        std::string bytes;
    } cases[] = {
        {"merge by threes",
         "3 " + Data("list.txt"),
         {},
         {{"3list.txt\r\n" + Data(""), 0, ""}},
         0,
         "listMerge3.txt",
         "a b c\r\nd  \r\n"},
        {"a count of 1 with the file",
         "1 " + Data("list.txt"),
         {},
         {{"1list.txt\r\n" + Data(""), 0, ""}},
         0,
         "listMerge1.txt",
         "a\r\nb\r\nc\r\nd\r\n"},
        {"a count of 0 is merged by ones",
         "0 " + Data("list.txt"),
         {},
         {{"0list.txt\r\n" + Data(""), 0, ""}},
         0,
         "listMerge0.txt",
         "a\r\nb\r\nc\r\nd\r\n"},
        {"rejected, Cancel",
         "1 " + Data("missing.txt"),
         {kAnswerCancel},
         {{"1\r\n" + Data(""), 0, ""}, {Data("missing.txt") + kRejectNote, 1, kRejectTitle}},
         2,
         "",
         ""},
        {"a hidden file is no match",
         "1 " + Data(".hidden.txt"),
         {kAnswerCancel},
         {{"1\r\n" + Data(""), 0, ""}, {Data(".hidden.txt") + kRejectNote, 1, kRejectTitle}},
         2,
         "",
         ""},
        {"a count of 5 with no file",
         "5 " + Data("missing.txt"),
         {},
         {{"5\r\n" + Data(""), 0, ""},
          {"No such file or directory\r\nError Inputting " + Data("missing.txt") + "\r\n", 48,
           "Input Error"}},
         1,
         "",
         ""},
        {"no count: the remembered one",
         Data("list.txt"),
         {},
         {{"2list.txt\r\n" + Data(""), 0, ""}},
         0,
         "listMerge2.txt",
         "a b\r\nc d\r\n"},
        {"quotation marks stay in the path, which is then a relative one",
         "3 \"" + Data("list.txt") + "\"",
         {},
         {{"3\r\n" + Path("\"") + Data(""), 0, ""},
          {"No such file or directory\r\nError Inputting " + Path("\"") + Data("list.txt") +
               "\"\r\n",
           48, "Input Error"}},
         1,
         "",
         ""},
        {"an empty file",
         "3 " + Data("empty.txt"),
         {},
         {{"3empty.txt\r\n" + Data(""), 0, ""},
          {Data("empty.txt") + " input file has no data", 0, ""}},
         0,
         "",
         ""},
        {"a name without a dot gets the count at its end",
         "3 " + Data("list"),
         {},
         {{"3list\r\n" + Data(""), 0, ""}},
         0,
         "listMerge3",
         "x  \r\n"},
        {"a folder",
         "3 " + Data("folder.txt"),
         {},
         {{"3\r\n" + Data(""), 0, ""},
          {"Is a directory\r\nError Inputting " + Data("folder.txt") + "\r\n", 48, "Input Error"}},
         1,
         "",
         ""},
        {"a count outside 16 bits",
         "40000 " + Data("list.txt"),
         {},
         {{"40000list.txt\r\n" + Data(""), 0, ""},
          {"Multi Lines: \"40000\" is outside -32768 to 32767\r\n" + Data("listMerge40000.txt") +
               "\r\n(no file was made)",
           48, "Output Error"}},
         1,
         "",
         ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all((dir / "data/out").c_str());
        for (const char* name : {"listMerge0.txt", "listMerge1.txt", "listMerge2.txt",
                                 "listMerge3.txt", "emptyMerge3.txt", "listMerge3"}) {
            QFile::remove(Data(name));
        }
        platform.messages.clear();
        platform.answers = c.answers;
        window = std::make_unique<frmPlaitrex>(platform, dialog);
        QDir::setCurrent(Path(""));
        EXPECT_EQ(Run(c.command), c.exitCode) << c.name;
        ASSERT_EQ(platform.messages.size(), c.messages.size()) << c.name;
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(platform.messages[i].text, c.messages[i].text) << c.name << " box " << i;
            EXPECT_EQ(platform.messages[i].style, c.messages[i].style) << c.name << " box " << i;
            EXPECT_EQ(platform.messages[i].title, c.messages[i].title) << c.name << " box " << i;
        }
        if (!c.output.isEmpty()) {
            EXPECT_EQ(ReadFile(Data(c.output).toStdString()), c.bytes) << c.name;
        }
        EXPECT_EQ(QDir(Data("")).entryList({"*Merge*"}, QDir::Files).size(),
                  c.output.isEmpty() ? 0 : 1)
            << c.name;
        EXPECT_FALSE(window->isVisible()) << c.name;
        EXPECT_EQ(Settings(), "") << c.name;  // a run that ends the process saves nothing
    }
}

// OK in the rejection box: the window is used with the command's count, and that count is
// what the normal end saves.
TEST_F(CommandLineTest, OkAfterARejectionGoesOnInTheWindow) {
    platform.answers = {kAnswerOk};
    EXPECT_EQ(Run("1 " + Data("missing.txt")), std::nullopt);
    EXPECT_EQ(window->txtMultiLines->text(), "1");
    EXPECT_EQ(platform.messages.size(), 2u);
    Form_Unload(*window, store, platform);
    EXPECT_EQ(Stored("txtMultiLines"), "1");
}

TEST_F(CommandLineTest, RemembersAppendAndWritesAfterTheOldBytes) {
    Store({{"chkAppendFile", "1"}, {"chkSpacePad", "0"}});
    WriteFile(Data("listMerge2.txt").toStdString(), "old");
    const std::string before = Settings();
    EXPECT_EQ(Run("2 " + Data("list.txt")), kExitMerged);
    EXPECT_EQ(ReadFile(Data("listMerge2.txt").toStdString()), "oldab\r\ncd\r\n");
    EXPECT_EQ(Settings(), before);
}

// Without a count the way remembered cuts the records, and the output is named "Merged"; a
// count means every N lines for the run, and leaves the way remembered as it was.
TEST_F(CommandLineTest, RecordsOfAnyLengthWhenRememberedAndNoCountIsGiven) {
    WriteFile(Data("blocks.txt").toStdString(), "a\r\nb\r\n\r\nc\r\n");
    Store({{"Records", "Blank"}});
    const std::string before = Settings();
    EXPECT_EQ(Run(Data("blocks.txt")), kExitMerged);
    EXPECT_EQ(ReadFile(Data("blocksMerged.txt").toStdString()), "a b\r\nc\r\n");
    EXPECT_EQ(Run("2 " + Data("blocks.txt")), kExitMerged);
    EXPECT_EQ(ReadFile(Data("blocksMerge2.txt").toStdString()), "a b\r\n c\r\n");
    EXPECT_EQ(Settings(), before);
}

TEST_F(CommandLineTest, TranslatesWhenRemembered) {
    WriteFile(Data("tabs.txt").toStdString(), "a\tb\r\nc\x01\r\n");
    Store({{"chkTranTo", "1"}, {"chkTranSpace", "0"}, {"txtTranChar", "_"}});
    EXPECT_EQ(Run("1 " + Data("tabs.txt")), kExitMerged);
    EXPECT_EQ(ReadFile(Data("tabsMerge1.txt").toStdString()), "a_b\r\nc_\r\n");
}

// A Unix text is merged at its LFs when the box was left set, and by the CR rule otherwise.
TEST_F(CommandLineTest, RemembersUnixLineEnds) {
    WriteFile(Data("unix.txt").toStdString(), "a\nb\r\nc\n");
    const struct {
        const char* stored;
        std::string bytes;
    } cases[] = {{"1", "a b\nc \n"}, {"0", "a\nb c\n\r\n"}, {"2", "a\nb c\n\r\n"}};
    for (const auto& c : cases) {
        Store({{"chkUnixLF", c.stored}});
        EXPECT_EQ(Run("2 " + Data("unix.txt")), kExitMerged) << c.stored;
        EXPECT_EQ(ReadFile(Data("unixMerge2.txt").toStdString()), c.bytes) << c.stored;
    }
}

// The box follows a text whose line ends leave no doubt, whatever was remembered: an ordinary
// Linux text is merged at its LFs.
TEST_F(CommandLineTest, TheLineEndsOfTheTextChooseTheRule) {
    WriteFile(Data("lf.txt").toStdString(), "a\nb\nc\n");
    WriteFile(Data("crlf.txt").toStdString(), "a\r\nb\r\nc\r\n");
    const struct {
        const char* stored;
        const char* name;
        std::string bytes;
    } cases[] = {
        {"0", "lf", "a b\nc \n"}, {"2", "lf", "a b\nc \n"}, {"1", "crlf", "a b\r\nc \r\n"}};
    for (const auto& c : cases) {
        Store({{"chkUnixLF", c.stored}});
        window = std::make_unique<frmPlaitrex>(platform, dialog);
        EXPECT_EQ(Run("2 " + Data(QString(c.name) + ".txt")), kExitMerged) << c.stored;
        EXPECT_EQ(ReadFile(Data(QString(c.name) + "Merge2.txt").toStdString()), c.bytes)
            << c.stored << c.name;
    }
}

// UTF-8 is padded by display columns and translated a character at a time, as in the window.
TEST_F(CommandLineTest, PadsAndTranslatesUtf8ByCharacter) {
    WriteFile(Data("names.txt").toStdString(),
              "caf\xC3\xA9\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n\xC3\x85ngstr\xC3\xB6m\nx\n");
    Store({{"chkMinWidth", "1"},
           {"txtMinWidth", "9"},
           {"chkTranTo", "1"},
           {"txtTranChar", "\u00B7"}});
    EXPECT_EQ(Run("2 " + Data("names.txt")), kExitMerged);
    EXPECT_EQ(
        ReadFile(Data("namesMerge2.txt").toStdString()),
        "caf\xC2\xB7      \xC2\xB7\xC2\xB7\xC2\xB7      \n\xC2\xB7ngstr\xC2\xB7m  x        \n");
}

// The remembered encoding reads the file and writes the output, as in the window: a code page
// chosen, and Automatic's fallback for a text that is not UTF-8; a separator it cannot hold
// fails the run and makes no file.
TEST_F(CommandLineTest, ReadsAndWritesByTheRememberedEncoding) {
    WriteFile(Data("cyrillic.txt").toStdString(), "\xCF\xF0\xE8\r\n\xEC\xE8\xF0\r\n");
    Store({{"EncodingAutomatic", "0"},
           {"Encoding", "windows-1251"},
           {"chkMinWidth", "1"},
           {"txtMinWidth", "4"}});
    EXPECT_EQ(Run("2 " + Data("cyrillic.txt")), kExitMerged);
    EXPECT_EQ(ReadFile(Data("cyrillicMerge2.txt").toStdString()),
              "\xCF\xF0\xE8  \xEC\xE8\xF0 \r\n");  // three letters, one column each
    WriteFile(Data("undefined.txt").toStdString(), "\xCF\x98\r\n");  // 98: none in 1251
    EXPECT_EQ(Run("2 " + Data("undefined.txt")), kExitFailed);
    EXPECT_EQ(platform.messages.back().text, "byte 2 is not windows-1251 (98)\r\nError Inputting " +
                                                 Data("undefined.txt") + "\r\n");
    Store({{"EncodingAutomatic", "1"}, {"Encoding", "windows-1251"}, {"Separator", "\u2192"}});
    EXPECT_EQ(Run("2 " + Data("cyrillic.txt")), kExitFailed);
    EXPECT_EQ(platform.messages.back().text, "'\u2192' cannot be written in windows-1251\r\n" +
                                                 Data("cyrillicMerge2.txt") +
                                                 "\r\n(the file was left as it was)");
}

// The remembered separator and quoting shape a command-line run as they shape the window's join.
TEST_F(CommandLineTest, UsesTheRememberedSeparatorAndQuoting) {
    WriteFile(Data("records.txt").toStdString(), "Smith, John\n1 Main St\nSpringfield\n");
    Store({{"Separator", ","}, {"QuoteFields", "1"}});
    EXPECT_EQ(Run("3 " + Data("records.txt")), kExitMerged);
    EXPECT_EQ(ReadFile(Data("recordsMerge3.txt").toStdString()),
              "\"Smith, John\",1 Main St,Springfield\n");
}

// A relative path is taken in the folder the program was started in, not in the remembered
// folder that the startup enters first.
TEST_F(CommandLineTest, ARelativePathIsTakenWhereTheProgramStarted) {
    QDir().mkpath(Data("sub"));
    WriteFile(Data("sub/seq.txt").toStdString(), "1\r\n2\r\n3\r\n");
    for (const QString& typed : {QString("sub/seq.txt"), QString("./sub/se?.txt")}) {
        platform.messages.clear();
        Store({{"Path", Path("")}});
        window = std::make_unique<frmPlaitrex>(platform, dialog);
        QDir::setCurrent(Data(""));
        EXPECT_EQ(Run("3 " + typed), kExitMerged) << typed.toStdString();
        ASSERT_EQ(platform.messages.size(), 1u) << typed.toStdString();
        EXPECT_EQ(ReadFile(Data("sub/seqMerge3.txt").toStdString()), "1 2 3\r\n");
        QFile::remove(Data("sub/seqMerge3.txt"));
    }
}

// Only * and ? are wildcards: a name with brackets is that very file, never another one the
// brackets would match; and the file a wildcard finds is the one merged.
TEST_F(CommandLineTest, TheFileTheBoxNamesIsTheOneMerged) {
    WriteFile(Data("list[1].txt").toStdString(), "bracket\r\n");
    WriteFile(Data("list1.txt").toStdString(), "plain\r\n");
    WriteFile(Data("seq.txt").toStdString(), "1\r\n2\r\n");
    WriteFile(Data("back\\slash.txt").toStdString(), "b\r\n");
    const struct {
        QString path, shown, output;
        std::string bytes;
    } cases[] = {
        {Data("list[1].txt"), "list[1].txt", "list[1]Merge2.txt", "bracket \r\n"},
        {Data("se*.txt"), "seq.txt", "seqMerge2.txt", "1 2\r\n"},
        {Data("s?q.txt"), "seq.txt", "seqMerge2.txt", "1 2\r\n"},
        {Data("back\\slash.txt"), "back\\slash.txt", "back\\slashMerge2.txt", "b \r\n"},
    };
    for (const auto& c : cases) {
        platform.messages.clear();
        window = std::make_unique<frmPlaitrex>(platform, dialog);
        EXPECT_EQ(Run("2 " + c.path), kExitMerged) << c.path.toStdString();
        ASSERT_FALSE(platform.messages.empty());
        EXPECT_EQ(platform.messages[0].text, "2" + c.shown + "\r\n" + Data(""));
        EXPECT_EQ(ReadFile(Data(c.output).toStdString()), c.bytes) << c.path.toStdString();
        QFile::remove(Data(c.output));
    }
    EXPECT_FALSE(QFile::exists(Data("list1Merge2.txt")));
}

// Of several visible matches the first in glob's sorted order is the one found and merged.
TEST_F(CommandLineTest, FindsTheFirstOfSeveralMatches) {
    QDir().mkpath(Data("two"));
    WriteFile(Data("two/b.txt").toStdString(), "b\r\n");
    WriteFile(Data("two/a.txt").toStdString(), "a\r\n");
    EXPECT_EQ(Run("3 " + Data("two/*.txt")), kExitMerged);
    ASSERT_FALSE(platform.messages.empty());
    EXPECT_EQ(platform.messages[0].text, "3a.txt\r\n" + Data("two"));
    EXPECT_EQ(ReadFile(Data("two/aMerge3.txt").toStdString()), "a  \r\n");
}

// A close of the output that fails, as a delayed write error would, ends with 1.
// A close that fails (a delayed write error) ends the run with 1 and leaves the output's folder
// as it was: the old file, or no file, or the old bytes of a file appended to.
TEST_F(CommandLineTest, AFailedCloseOfTheOutputLeavesTheFolderAsItWas) {
    const struct {
        const char* output;
        bool existed;
        const char* append;
        QString undone;
    } cases[] = {
        {"no file before", false, "0", "(no file was made)"},
        {"a file before", true, "0", "(the file was left as it was)"},
        {"append", true, "1", "(the file was cut back to its length before)"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(Data("listMerge2.txt").toStdString());
        if (c.existed) WriteFile(Data("listMerge2.txt").toStdString(), "the user's own\r\n");
        const auto before = test::FolderContents(Data("").toStdString());
        Store({{"chkAppendFile", c.append}});
        platform.messages.clear();
        ::setenv("PLAITREX_FAIL_CLOSE", "listMerge2.txt", 1);
        const std::optional<int> exitCode = Run("2 " + Data("list.txt"));
        ::unsetenv("PLAITREX_FAIL_CLOSE");
        EXPECT_EQ(exitCode, kExitFailed) << c.output;
        ASSERT_EQ(platform.messages.size(), 2u) << c.output;
        EXPECT_EQ(platform.messages[1].text,
                  "Input/output error\r\n" + Data("listMerge2.txt") + "\r\n" + c.undone);
        EXPECT_EQ(platform.messages[1].title, "Output Error");
        EXPECT_EQ(test::FolderContents(Data("").toStdString()), before) << c.output;
    }
}

// A file written anew is flushed to the disk before it takes its name, as an editor saves: a
// flush that fails ends with 1 and leaves the old file (or none).
TEST_F(CommandLineTest, TheOutputIsFlushedBeforeItTakesItsName) {
    const struct {
        bool existed;
        QString undone;
    } cases[] = {{false, "(no file was made)"}, {true, "(the file was left as it was)"}};
    for (const auto& c : cases) {
        std::filesystem::remove(Data("listMerge2.txt").toStdString());
        if (c.existed) WriteFile(Data("listMerge2.txt").toStdString(), "the user's own\r\n");
        const auto before = test::FolderContents(Data("").toStdString());
        platform.messages.clear();
        ::setenv("PLAITREX_FAIL_SYNC", "listMerge2.txt", 1);
        const std::optional<int> exitCode = Run("2 " + Data("list.txt"));
        ::unsetenv("PLAITREX_FAIL_SYNC");
        EXPECT_EQ(exitCode, kExitFailed) << c.existed;
        ASSERT_EQ(platform.messages.size(), 2u) << c.existed;
        EXPECT_EQ(platform.messages[1].text,
                  "Input/output error\r\n" + Data("listMerge2.txt") + "\r\n" + c.undone);
        EXPECT_EQ(test::FolderContents(Data("").toStdString()), before) << c.existed;
    }
}

// A join that fails is reported and ends with 1, never as a success.
TEST_F(CommandLineTest, AnOutputThatCannotBeCreated) {
    QDir().mkpath(Data("listMerge3.txt"));
    EXPECT_EQ(Run("3 " + Data("list.txt")), kExitFailed);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text,
              "Is a directory\r\n" + Data("listMerge3.txt") + "\r\n(the file was left as it was)");
    EXPECT_EQ(platform.messages[1].style, kStyleWarning);
    EXPECT_EQ(platform.messages[1].title, "Output Error");
}

}  // namespace
}  // namespace plaitrex
