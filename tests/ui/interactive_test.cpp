#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QIdentityProxyModel>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "engine/translate.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"
#include "ui/main_window.h"

namespace plaitrex {
namespace {

using namespace std::literals;
using test::ReadFile;
using test::WriteFile;

// Handles the window's events until done() says so, for two minutes at most: a run that never
// ends fails the test instead of hanging it.
bool Within(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(std::chrono::minutes(2));
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

// The rows a preview list's model makes.
QStringList Entries(const QListView* list) {
    QStringList entries;
    const QAbstractItemModel* rows = list->model();
    for (int i = 0; i < rows->rowCount(); ++i) entries << rows->index(i, 0).data().toString();
    return entries;
}

class InteractiveTest : public ::testing::Test {
protected:
    InteractiveTest() {
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
        window.chkSpacePad->SetValue(1);  // as the startup restores it by default
    }
    ~InteractiveTest() override { QDir::setCurrent(startFolder); }

    QString File(const std::string& name, const std::string& bytes) {
        WriteFile(dir / name, bytes);
        return QString::fromStdString(dir / name);
    }
    QString Path(const std::string& name) const { return QString::fromStdString(dir / name); }

    // Until the run under way (a join) has ended and the window has heard it.
    void WaitForTheRun() {
        ASSERT_TRUE(Within([&] { return !window.Runs().Running(); })) << "the run never ended";
    }

    // Presses the join button and waits for the join to end.
    void Join() {
        window.cmdStartPlaitrex->click();
        WaitForTheRun();
    }

    // Chooses the file in the input dialog, as a user would.
    void Load(const QString& path) {
        dialog.choices.push_back(path);
        window.cmdInputFile_Click();
        WaitForTheRun();
    }

    // The exit code when the step ended the program, or -1.
    template <typename Step>
    int ExitCodeOf(Step step) {
        try {
            step();
        } catch (const test::ProcessEnded& ended) {
            return ended.code;
        }
        return -1;
    }

    const QString startFolder = QDir::currentPath();
    test::TempDir dir;
    test::ScriptedPlatform platform;
    test::ScriptedFileDialog dialog;
    frmPlaitrex window{platform, dialog};
};

const std::string kAbc = "a\r\nb\r\nc\r\n";

// A load fills everything a join needs and shows the preview.
TEST_F(InteractiveTest, LoadingAFilePreparesTheJoin) {
    window.txtLinesIn->setText("9");
    window.cmdStartPlaitrex->setText("&Join Again");
    const QString path = File("list.txt", kAbc);
    Load(path);
    const test::ScriptedFileDialog::Settings& shown = dialog.shownWith.back();
    EXPECT_EQ(shown.filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(shown.flags, 4100);
    EXPECT_TRUE(shown.cancelError);
    EXPECT_EQ(window.lblInputFileName->text(), path);
    EXPECT_EQ(window.windowTitle(), "Plaitrex - " + path);
    EXPECT_EQ(window.txtOutputFileName->text(), Path("listMerge2.txt"));
    EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());
    EXPECT_EQ(window.cmdStartPlaitrex->text(), "&Join Lines");
    EXPECT_EQ(dialog.InitDir, QString::fromStdString(dir.path().string()));
    EXPECT_EQ(window.txtLinesIn->text(), "");
    EXPECT_EQ(window.txtLinesOut->text(), "");
    EXPECT_EQ(window.txtTotalLinesOut->text(), "");
    EXPECT_EQ(Entries(window.lstInputText), QStringList({"a", "b", "c"}));
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b"}));
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_EQ(window.InputLength, 9);
}

TEST_F(InteractiveTest, ACountOfZeroGivesMergeZeroThenOne) {
    window.txtMultiLines->setText("0");
    Load(File("list.txt", kAbc));
    EXPECT_EQ(window.txtOutputFileName->text(), Path("listMerge0.txt"));
    EXPECT_EQ(window.txtMultiLines->text(), "1");
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a", "b", "c"}));
}

// A cancel leaves the join disabled and the earlier file on show; an empty file is named but
// nothing of it can be joined.
TEST_F(InteractiveTest, CancelOrAnEmptyFileKeepsWhatWasLoaded) {
    const QString path = File("list.txt", kAbc);
    Load(path);
    dialog.choices.push_back(std::nullopt);
    window.cmdInputFile_Click();
    EXPECT_FALSE(window.cmdStartPlaitrex->isEnabled());
    EXPECT_EQ(window.lblInputFileName->text(), path);
    EXPECT_EQ(window.windowTitle(), "Plaitrex - " + path);
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b"}));

    // an empty file: the window names it, and shows nothing of the earlier one
    const QString empty = File("empty.txt", "");
    Load(empty);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, empty + " input file has no data");
    EXPECT_EQ(platform.messages[0].style, kStyleOk);
    EXPECT_EQ(platform.messages[0].title, "");
    EXPECT_TRUE(platform.messages[0].busyPointer);  // the hourglass goes once the box is closed
    EXPECT_FALSE(window.cmdStartPlaitrex->isEnabled());
    EXPECT_EQ(window.lblInputFileName->text(), empty);
    EXPECT_EQ(window.windowTitle(), "Plaitrex - " + empty);
    EXPECT_EQ(window.txtOutputFileName->text(), Path("emptyMerge2.txt"));
    EXPECT_TRUE(Entries(window.lstInputText).isEmpty());
    EXPECT_TRUE(Entries(window.lstOutputText).isEmpty());
    EXPECT_EQ(window.InputLength, 0);
    EXPECT_FALSE(QApplication::overrideCursor());
    // nothing loaded: an option change rebuilds nothing
    window.chkSpacePad->SetValue(0);
    EXPECT_TRUE(Entries(window.lstOutputText).isEmpty());

    Load(path);
    EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"ab"}));
}

// A file that cannot be read is reported, and the window goes on as it was before: the earlier
// text, its previews, names and options, ready to join.
TEST_F(InteractiveTest, AFailedLoadKeepsTheWindow) {
    const QString path = File("list.txt", kAbc);
    Load(path);
    window.chkMinWidth->SetValue(1);
    window.txtMinWidth->setText("2");
    window.txtOutputFileName->setText(Path("mine.txt"));
    QDir().mkpath(Path("folder.txt"));
    ASSERT_EQ(::mkfifo(Path("fifo.txt").toLocal8Bit().constData(), 0600), 0);
    const QString locked = File("locked.txt", "secret\r\n");
    ::chmod(locked.toLocal8Bit().constData(), 0);
    const bool rootReads = ::access(locked.toLocal8Bit().constData(), R_OK) == 0;
    struct Case {
        QString path;
        QString description;
    };
    std::vector<Case> cases = {
        {Path("gone.txt"), "No such file or directory"},  // chosen, then removed
        {Path("folder.txt"), "Is a directory"},
        {Path("fifo.txt"), "not a regular file"},  // refused at once, not waited on
        {"/dev/zero", "not a regular file"},
    };
    if (!rootReads) cases.push_back({locked, "Permission denied"});
    for (const Case& c : cases) {
        platform.messages.clear();
        dialog.choices.push_back(c.path);
        EXPECT_EQ(ExitCodeOf([&] {
                      window.cmdInputFile_Click();
                      WaitForTheRun();
                  }),
                  -1)
            << c.path.toStdString();
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text,
                  c.description + "\r\nError Inputting " + c.path + "\r\n");
        EXPECT_EQ(platform.messages[0].style, kStyleWarning);
        EXPECT_EQ(platform.messages[0].title, "Input Error");
        EXPECT_FALSE(platform.messages[0].busyPointer);
        EXPECT_EQ(window.lblInputFileName->text(), path);
        EXPECT_EQ(window.windowTitle(), "Plaitrex - " + path);
        EXPECT_EQ(window.txtOutputFileName->text(), Path("mine.txt"));
        EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a  b "}));
        EXPECT_EQ(window.chkMinWidth->Value(), 1);
        EXPECT_EQ(window.txtMinWidth->text(), "2");
        EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());
        EXPECT_FALSE(QApplication::overrideCursor());
    }
    window.cmdStartPlaitrex_Click();
    WaitForTheRun();
    EXPECT_EQ(ReadFile(dir / "mine.txt"), "a  b \r\nc    \r\n");
}

// Drops a drag of the URLs on the window, as a file manager would; whether it was taken.
bool Drop(frmPlaitrex& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window.lstInputText->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    while (window.Runs().Running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(enter.isAccepted(), drop.isAccepted());
    return drop.isAccepted();
}

// A dropped file is loaded exactly as one chosen in the input dialog.
TEST_F(InteractiveTest, ADroppedFileIsLoadedAsIfChosen) {
    QDir().mkpath(Path("sub"));
    const QString path = File("sub/list.txt", kAbc);
    QDir::setCurrent("/");
    ASSERT_TRUE(Drop(window, {QUrl::fromLocalFile(path)}));
    EXPECT_EQ(QDir::currentPath(), Path("sub"));
    EXPECT_EQ(dialog.InitDir, Path("sub"));
    EXPECT_EQ(dialog.FileName, path);
    EXPECT_EQ(window.lblInputFileName->text(), path);
    EXPECT_EQ(window.windowTitle(), "Plaitrex - " + path);
    EXPECT_EQ(window.txtOutputFileName->text(), Path("sub/listMerge2.txt"));
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b"}));
    EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());

    const QString empty = File("empty.txt", "");
    ASSERT_TRUE(Drop(window, {QUrl::fromLocalFile(empty)}));
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, empty + " input file has no data");
    EXPECT_FALSE(window.cmdStartPlaitrex->isEnabled());

    const QString unreadable = File("locked.txt", kAbc);
    ::chmod(unreadable.toLocal8Bit().constData(), 0);
    if (::access(unreadable.toLocal8Bit().constData(), R_OK) != 0) {  // root reads anything
        EXPECT_EQ(ExitCodeOf([&] { Drop(window, {QUrl::fromLocalFile(unreadable)}); }),
                  kExitFailed);
        EXPECT_EQ(platform.messages.back().title, "Input Error");
    }
}

// Only local files and folders, and not while a join runs: anything else is refused with the
// "not allowed" pointer and changes nothing.
TEST_F(InteractiveTest, ADropThatIsNotOneLocalFileIsRefused) {
    const QString path = File("list.txt", kAbc);
    const struct {
        const char* name;
        QList<QUrl> urls;
        bool joinRunning;
    } cases[] = {
        {"a remote file", {QUrl("https://example.org/list.txt")}, false},
        {"a remote file and a local one",
         {QUrl::fromLocalFile(path), QUrl("https://example.org/list.txt")},
         false},
        {"a missing file", {QUrl::fromLocalFile(Path("gone.txt"))}, false},
        {"no file", {}, false},
        {"during a join", {QUrl::fromLocalFile(path)}, true},
    };
    for (const auto& c : cases) {
        window.cmdInputFile->setEnabled(!c.joinRunning);
        EXPECT_FALSE(Drop(window, c.urls)) << c.name;
        EXPECT_EQ(window.lblInputFileName->text(), "InputFileName") << c.name;
        EXPECT_EQ(window.InputLength, 0) << c.name;
        EXPECT_TRUE(platform.messages.empty()) << c.name;
    }
    // over a text field too the drop is the window's, not text for the field
    EXPECT_FALSE(window.txtOutputFileName->acceptDrops());
}

// Each list numbers every row it shows, beside that row, and the numbers move with the list
// when it scrolls: 40 rows of segments, and all 20 merged lines in a tall window.
TEST_F(InteractiveTest, RowNumbersFollowTheRows) {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\r\n";
    Load(File("many.txt", text));
    window.show();
    const auto expectBeside = [](const RowNumbers* numbers, const QListView* list) {
        const std::vector<std::pair<int, QRect>> shown = numbers->Shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front().first, list->indexAt(QPoint(1, 1)).row() + 1);
        for (const auto& [number, place] : shown) {
            const QRect row = list->visualRect(list->model()->index(number - 1, 0));
            const QPoint center = list->viewport()->mapTo(numbers->parentWidget(), row.center());
            EXPECT_EQ(place.center().y() + numbers->y(), center.y()) << number;
        }
    };
    ASSERT_EQ(window.lstInputText->count(), 40);
    expectBeside(window.lblInputLineNum, window.lstInputText);
    window.lstInputText->scrollToBottom();
    EXPECT_EQ(window.lblInputLineNum->Shown().back().first, 40);
    expectBeside(window.lblInputLineNum, window.lstInputText);
    window.SetWindowHeight(14000);
    window.Form_Resize();
    ASSERT_EQ(window.lstOutputText->count(), 20);
    EXPECT_EQ(window.lblOutputLineNum->Shown().size(), 20u);
    expectBeside(window.lblOutputLineNum, window.lstOutputText);
}

// Every control has its Alt key: a button is pressed, a box toggled, a field takes the focus
// (by its frame's caption, or its label's). A field hidden does not.
TEST_F(InteractiveTest, EveryControlHasItsAltKey) {
    const QString path = File("list.txt", kAbc);
    Load(path);
    dialog.choices.push_back(path);  // what the input dialog opened by Alt+I chooses
    window.chkTranTo->SetValue(1);
    window.chkTranSpace->SetValue(0);
    window.chkMinWidth->SetValue(1);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const auto& [key, button] : std::initializer_list<std::pair<Qt::Key, QAbstractButton*>>{
             {Qt::Key_I, window.cmdInputFile}, {Qt::Key_T, window.cmdOutputFile}}) {
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        QTest::keyClick(&window, key, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 1; })) << key;
        WaitForTheRun();
    }
    const struct {
        Qt::Key key;
        CheckBox* box;
    } boxes[] = {{Qt::Key_P, window.chkSpacePad},   {Qt::Key_W, window.chkMinWidth},
                 {Qt::Key_R, window.chkTranTo},     {Qt::Key_S, window.chkTranSpace},
                 {Qt::Key_A, window.chkAppendFile}, {Qt::Key_U, window.chkUnixLF}};
    for (const auto& b : boxes) {
        const int before = b.box->Value();
        QTest::keyClick(&window, b.key, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return b.box->Value() != before; }))
            << b.box->text().toStdString();
        QTest::keyClick(&window, b.key, Qt::AltModifier);  // back, for the fields below
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.box->Value() == before; }));
    }
    const struct {
        Qt::Key key;
        QLineEdit* field;
    } fields[] = {{Qt::Key_M, window.txtMultiLines},
                  {Qt::Key_L, window.txtMinWidth},
                  {Qt::Key_C, window.txtTranChar}};
    for (const auto& f : fields) {
        window.cmdStartPlaitrex->setFocus();
        QTest::keyClick(&window, f.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), f.field) << f.field->toolTip().toStdString();
    }
    window.chkMinWidth->SetValue(0);
    window.cmdStartPlaitrex->setFocus();
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    EXPECT_NE(QApplication::focusWidget(), window.txtMinWidth);
    QSignalSpy joins(window.cmdStartPlaitrex, &QAbstractButton::clicked);
    QTest::keyClick(&window, Qt::Key_J, Qt::AltModifier);
    EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return joins.count() == 1; }));
    WaitForTheRun();
    EXPECT_EQ(window.cmdStartPlaitrex->text(), "&Join Again");
}

// A path too long for its label is drawn elided in the middle, and read whole in the tooltip
// and by a screen reader; a short one is drawn whole.
TEST_F(InteractiveTest, ALongInputPathIsElidedInTheMiddle) {
    const QString folder =
        Path(std::string(60, 'f') + "/" + std::string(60, 'g') + "/" + std::string(60, 'h'));
    QDir().mkpath(folder);
    const QString path = folder + "/notes.txt";
    WriteFile(path.toStdString(), kAbc);
    Load(path);
    const QString shown = window.lblInputFileName->Shown();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(dir.path().c_str())) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/notes.txt")) << shown.toStdString();
    EXPECT_LE(window.lblInputFileName->fontMetrics().horizontalAdvance(shown),
              window.lblInputFileName->contentsRect().width());
    EXPECT_EQ(window.lblInputFileName->toolTip(), path);
    EXPECT_EQ(window.lblInputFileName->text(), path);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(window.lblInputFileName)->text(QAccessible::Name),
        path);
    const QString near = File("n.txt", kAbc);
    Load(near);
    EXPECT_EQ(window.lblInputFileName->Shown(), near);
}

// A drop of a folder, or of several files, is taken so that a box can say why nothing was
// loaded; the text loaded before stays.
TEST_F(InteractiveTest, ADropOfAFolderOrOfSeveralFilesSaysWhy) {
    const QString path = File("list.txt", kAbc);
    const QString other = File("other.txt", kAbc);
    QDir().mkpath(Path("folder.txt"));
    Load(path);
    const QStringList preview = Entries(window.lstOutputText);
    const struct {
        QList<QUrl> urls;
        QString text;
    } cases[] = {
        {{QUrl::fromLocalFile(Path("folder.txt"))}, Path("folder.txt") + " is a folder"},
        {{QUrl::fromLocalFile(path), QUrl::fromLocalFile(other)}, "Drop one file at a time"},
        {{QUrl::fromLocalFile(path), QUrl::fromLocalFile(Path("folder.txt"))},
         "Drop one file at a time"},
    };
    for (const auto& c : cases) {
        platform.messages.clear();
        EXPECT_TRUE(Drop(window, c.urls)) << c.text.toStdString();
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text, c.text);
        EXPECT_EQ(platform.messages[0].style, kStyleWarning);
        EXPECT_EQ(window.lblInputFileName->text(), path);
        EXPECT_EQ(Entries(window.lstOutputText), preview);
    }
}

// A count beyond the range of a number never gives "Mergeinf": the load fails naming the field,
// and nothing is loaded.
TEST_F(InteractiveTest, ACountBeyondTheRangeOfANumberFailsTheLoad) {
    const QString path = File("list.txt", kAbc);
    window.txtMultiLines->setText("1e999");
    EXPECT_EQ(ExitCodeOf([&] { Load(path); }), -1);
    EXPECT_EQ(window.InputLength, 0);
    EXPECT_FALSE(window.cmdStartPlaitrex->isEnabled());
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(
        platform.messages[0].text,
        "Multi Lines: \"1e999\" is outside -32768 to 32767\r\nError Inputting " + path + "\r\n");
    EXPECT_EQ(window.txtOutputFileName->text(), "OutputFileName");
}

TEST_F(InteractiveTest, TheOutputSelection) {
    Load(File("list.txt", kAbc));
    dialog.choices.push_back(std::nullopt);
    window.cmdOutputFile_Click();
    EXPECT_EQ(window.txtOutputFileName->text(), Path("listMerge2.txt"));
    EXPECT_EQ(dialog.shownWith.back().fileName, Path("listMerge2.txt"));
    EXPECT_EQ(dialog.shownWith.back().flags, 4);

    dialog.choices.push_back(Path("new.txt"));
    window.mnuFileOutput->trigger();
    EXPECT_EQ(window.txtOutputFileName->text(), Path("new.txt"));
    // the next input dialog starts from the name chosen last
    dialog.choices.push_back(std::nullopt);
    window.mnuFileInput->trigger();
    EXPECT_EQ(dialog.shownWith.back().fileName, Path("new.txt"));
}

// The arrows step the count within 1 to 32767, the counts every road takes, and no further.
TEST_F(InteractiveTest, TheArrowsStopAtTheCountsEveryRoadTakes) {
    const struct {
        QString from;
        int step;
        QString to;
    } cases[] = {{"32766", 1, "32767"}, {"32767", 1, "32767"}, {"2", -1, "1"}, {"1", -1, "1"}};
    for (const auto& c : cases) {
        window.txtMultiLines->setText(c.from);
        window.updUpDownLines->Step(c.step);
        EXPECT_EQ(window.txtMultiLines->text(), c.to) << c.from.toStdString();
    }
}

// Which options rebuild the preview: not typing a count, but a step, a width key, the boxes.
TEST_F(InteractiveTest, ThePreviewFollowsTheOptions) {
    Load(File("list.txt", "a\r\nbb\r\nc\r\nd\r\n"));
    window.txtMultiLines->setText("3");
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a bb", "c d"}));
    window.updUpDownLines->Step(-1);
    EXPECT_EQ(window.txtMultiLines->text(), "2");
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a bb", "c d"}));
    window.updUpDownLines->Step(-1);
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a", "bb", "c", "d"}));
    window.chkSpacePad->SetValue(0);
    window.updUpDownLines->Step(1);
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"abb", "cd"}));
    window.txtMinWidth->setText("3");
    window.chkMinWidth->SetValue(1);
    EXPECT_EQ(Entries(window.lstInputText), QStringList({"a  ", "bb ", "c  ", "d  "}));
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a  bb ", "c  d  "}));
    QTest::keyClick(window.txtMinWidth, Qt::Key_Backspace);
    EXPECT_EQ(window.txtMinWidth->text(), "1");  // corrected by the rebuild the key started
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"abb", "cd"}));
    window.chkTranTo->SetValue(1);
    window.chkAppendFile->SetValue(1);
    window.txtTranChar->setText("*");
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"abb", "cd"}));
}

// How a rebuild reads the count: below 1 becomes "1", halves go to the even neighbour.
TEST_F(InteractiveTest, TheRebuildReadsAndCorrectsTheCount) {
    Load(File("list.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n"));
    const struct {
        QString typed, kept;
        qsizetype lines;
    } cases[] = {
        {"0", "1", 8},   {"", "1", 8},      {"abc", "1", 8},   {"-4", "1", 8},
        {"0.5", "1", 8}, {"2.5", "2.5", 4}, {"3.5", "3.5", 2}, {"12abc", "12abc", 0},
    };
    for (const auto& c : cases) {
        window.txtMultiLines->setText(c.typed);
        window.chkSpacePad->SetValue(window.chkSpacePad->Value() == 1 ? 0 : 1);
        EXPECT_EQ(window.txtMultiLines->text(), c.kept) << c.typed.toStdString();
        EXPECT_EQ(window.lstOutputText->count(), c.lines) << c.typed.toStdString();
    }
}

// A correction made by the rebuild raises the field's change notification; that must not start
// a second rebuild.
TEST_F(InteractiveTest, ACorrectionStartsNoSecondRebuild) {
    Load(File("list.txt", kAbc));
    QSignalSpy rebuilds(window.lstInputText->model(), &QAbstractItemModel::modelReset);
    window.txtMinWidth->setText("-5");  // the rebuild it starts writes "1" into the field
    EXPECT_EQ(window.txtMinWidth->text(), "1");
    EXPECT_EQ(rebuilds.count(), 1);
    EXPECT_EQ(window.lstInputText->count(), 3);
    EXPECT_FALSE(window.PreviewBusy);
}

// A preview of records that a pattern starts is built on the worker: the window answers
// meanwhile, the rows shown before stay until the new ones are done, and a newer change
// cancels an older build.
TEST_F(InteractiveTest, APatternsPreviewIsBuiltOnTheWorker) {
    std::string line;
    while (line.size() < (1u << 20)) line += "ab";
    Load(File("long.txt", "x\n" + line + "\ny\n"));
    const QStringList before = Entries(window.lstOutputText);
    platform.textAnswers = {QString("(?:a|b)+\\d")};  // a second or two on the long line
    window.mnuRecordsStart->trigger();
    EXPECT_TRUE(window.Runs().Running());
    EXPECT_EQ(window.Runs().Current(), RunController::State::Previewing);
    EXPECT_EQ(Entries(window.lstOutputText), before);
    EXPECT_TRUE(window.cmdInputFile->isEnabled());
    window.mnuRecordsBlank->trigger();  // cheap: built once the older one has stopped
    WaitForTheRun();
    const QStringList shown = Entries(window.lstOutputText);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("x abab")) << shown[0].left(20).toStdString();
    EXPECT_TRUE(shown[0].endsWith(QChar(0x2026)));
}

// At the largest count the lists hold 20 x 32767 input rows, yet a list asks for the rows it
// draws only, and each is made when asked.
TEST_F(InteractiveTest, TheListsMakeOnlyTheRowsTheyShow) {
    std::string text;
    for (int i = 0; i < 20 * 32767 + 5; ++i) text += std::to_string(i % 10) + "\n";
    Load(File("many.txt", text));
    struct Counted : QIdentityProxyModel {
        QVariant data(const QModelIndex& index, int role) const override {
            if (role == Qt::DisplayRole) asked.insert(index.row());
            return QIdentityProxyModel::data(index, role);
        }
        mutable std::set<int> asked;
    } input, output;
    input.setSourceModel(window.lstInputText->model());
    output.setSourceModel(window.lstOutputText->model());
    window.lstInputText->setModel(&input);
    window.lstOutputText->setModel(&output);
    window.txtMultiLines->setText("32767");
    window.txtMultiLines_Change();
    EXPECT_EQ(input.rowCount(), 20 * 32767);
    EXPECT_EQ(output.rowCount(), 20);
    // The column of row numbers is as wide as "655340" needs in the list's own font, and the
    // list gives up that room, ending where the other list ends.
    EXPECT_EQ(window.lblInputLineNum->font(), window.lstInputText->font());
    EXPECT_GE(window.lblInputLineNum->width(),
              QFontMetrics(window.lstInputText->font()).horizontalAdvance("655340"));
    EXPECT_GT(window.lstInputText->x(), window.lblInputLineNum->geometry().right());
    EXPECT_EQ(window.lstInputText->geometry().right(), window.lstOutputText->geometry().right());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // laid out a batch at a time: scrolled to the bottom as far as it goes, until the last row
    // (a few seconds here, more on a loaded machine)
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window.lstInputText->scrollToBottom();
            window.grab();
            return input.asked.count(20 * 32767 - 1) == 1;
        },
        30000));
    EXPECT_GT(input.asked.size(), 0u);
    EXPECT_LT(input.asked.size(), 100u);
    EXPECT_EQ(input.asked.count(20 * 32767 - 1), 1u);  // the last row, scrolled to
    EXPECT_LT(output.asked.size(), 21u);
    EXPECT_EQ(output.index(0, 0).data().toString().left(12), "0 1 2 3 4 5 ");
    EXPECT_TRUE(output.index(0, 0).data().toString().endsWith(QChar(0x2026)));
}

// A load sets the Unix (LF) box to the text's own line ends, and the preview follows at once;
// a text with both kinds, or with none, leaves the box as it was.
TEST_F(InteractiveTest, TheUnixBoxFollowsTheLoadedText) {
    const struct {
        std::string text;
        int before, after;
        QStringList output;
    } cases[] = {
        {"a\nb\nc\n", 0, 1, {"a b"}},
        {"a\nb\nc\n", 2, 1, {"a b"}},
        {"a\r\nb\r\nc\r\n", 1, 0, {"a b"}},
        {"a\rb\rc\r", 1, 0, {"a b"}},
        {"a\nb\r\nc\nd\r\n", 0, 0, {"a\u240Ab c\u240Ad"}},
        {"a\nb\r\nc\nd\r\n", 1, 1, {"a b", "c d"}},
        {"no line end", 1, 1, {}},
        {"no line end", 0, 0, {}},
    };
    for (const auto& c : cases) {
        window.chkUnixLF->SetValue(c.before);
        Load(File("list.txt", c.text));
        EXPECT_EQ(window.chkUnixLF->Value(), c.after) << ::testing::PrintToString(c.text);
        EXPECT_EQ(Entries(window.lstOutputText), c.output) << ::testing::PrintToString(c.text);
        EXPECT_FALSE(window.PreviewBusy);
        EXPECT_FALSE(QApplication::overrideCursor());
    }
}

// The count is taken when it is left (Enter, Tab) or stepped (arrows, Up and Down keys), not
// at every key typed; the proposed output name follows it until the user writes another.
TEST_F(InteractiveTest, TheCountIsTakenWhenLeftOrStepped) {
    Load(File("list.txt", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.txtMultiLines->setFocus();
    window.txtMultiLines->selectAll();
    QTest::keyClicks(window.txtMultiLines, "3");
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b", "c d", "e f"}));
    EXPECT_EQ(window.txtOutputFileName->text(), Path("listMerge2.txt"));
    QTest::keyClick(window.txtMultiLines, Qt::Key_Return);
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b c", "d e f"}));
    EXPECT_EQ(window.txtOutputFileName->text(), Path("listMerge3.txt"));

    QTest::keyClick(window.txtMultiLines, Qt::Key_Up);
    EXPECT_EQ(window.txtMultiLines->text(), "4");
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b c d"}));
    EXPECT_EQ(window.txtOutputFileName->text(), Path("listMerge4.txt"));
    QTest::keyClick(window.txtMultiLines, Qt::Key_Down);
    QTest::keyClick(window.txtMultiLines, Qt::Key_Down);
    EXPECT_EQ(window.txtMultiLines->text(), "2");
    EXPECT_EQ(window.txtOutputFileName->text(), Path("listMerge2.txt"));

    // typed, then left with Tab: taken too; a count below 1 is corrected only then
    window.txtMultiLines->selectAll();
    QTest::keyClicks(window.txtMultiLines, "0");
    EXPECT_EQ(window.txtMultiLines->text(), "0");
    QTest::keyClick(window.txtMultiLines, Qt::Key_Tab);
    EXPECT_EQ(window.txtMultiLines->text(), "1");
    EXPECT_EQ(window.txtOutputFileName->text(), Path("listMerge1.txt"));

    // a name of the user's own stays
    window.txtOutputFileName->setText(Path("mine.txt"));
    window.updUpDownLines->Step(1);
    EXPECT_EQ(window.txtOutputFileName->text(), Path("mine.txt"));
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b", "c d", "e f"}));
}

// The window never writes over the file it read, by its own name or another (a link).
TEST_F(InteractiveTest, TheInputIsNeverTheOutput) {
    const QString path = File("list.txt", kAbc);
    ASSERT_EQ(::symlink(path.toLocal8Bit().constData(), Path("link.txt").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::link(path.toLocal8Bit().constData(), Path("hard.txt").toLocal8Bit().constData()),
              0);
    Load(path);
    for (const QString& output : {path, Path("link.txt"), Path("hard.txt")}) {
        for (const int append : {0, 1}) {
            platform.messages.clear();
            window.chkAppendFile->SetValue(append);
            window.txtOutputFileName->setText(output);
            window.cmdStartPlaitrex_Click();
            WaitForTheRun();
            ASSERT_EQ(platform.messages.size(), 1u);
            EXPECT_EQ(platform.messages[0].title, "Output Error");
            EXPECT_EQ(platform.messages[0].text, output + ": input file " + path +
                                                     " is the output file\r\n" + output +
                                                     "\r\n(the file was left as it was)");
            EXPECT_EQ(ReadFile(dir / "list.txt"), kAbc);
            EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());
            EXPECT_EQ(window.cmdStartPlaitrex->text(), "&Join Lines");
            EXPECT_FALSE(QApplication::overrideCursor());
        }
    }
}

// Options > Records: every N lines, or records of any length; the count is disabled while
// records have any length, the output is named "Merged", the preview and the join follow. The
// pattern is asked for, and one that does not compile is refused with the library's word.
TEST_F(InteractiveTest, RecordsOfAnyLengthFromTheOptionsMenu) {
    const QString path = File("list.txt", "a\r\nb\r\n\r\n#c\r\nd\r\n#e\r\n");
    Load(path);
    EXPECT_EQ(window.mnuOptionsRecords->title(), "&Records");
    EXPECT_EQ(
        window.mnuOptionsRecords->actions(),
        (QList<QAction*>{window.mnuRecordsLines, window.mnuRecordsBlank, window.mnuRecordsStart}));
    EXPECT_EQ(window.mnuRecordsStart->text(), "Starting at a &Line Like...");
    EXPECT_TRUE(window.mnuRecordsLines->isChecked());

    window.mnuRecordsBlank->trigger();
    EXPECT_TRUE(window.mnuRecordsBlank->isChecked());
    EXPECT_FALSE(window.mnuRecordsLines->isChecked());
    EXPECT_FALSE(window.txtMultiLines->isEnabled());
    EXPECT_FALSE(window.updUpDownLines->isEnabled());
    EXPECT_EQ(window.txtMultiLines->text(), "2");  // kept
    EXPECT_EQ(window.txtMultiLines->toolTip(), "Records end at a blank line: Options > Records");
    EXPECT_EQ(window.txtOutputFileName->text(), Path("listMerged.txt"));
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b", "#c d #e"}));
    window.cmdStartPlaitrex_Click();
    WaitForTheRun();
    EXPECT_EQ(ReadFile(dir / "listMerged.txt"), "a b\r\n#c d #e\r\n");
    EXPECT_EQ(window.txtLinesIn->text(), "6");
    EXPECT_EQ(window.txtLinesOut->text(), "2");

    // one that does not compile brings the box back holding it, to be mended or cancelled
    platform.textAnswers = {QString("#("), std::nullopt, QString("^#")};
    window.mnuRecordsStart->trigger();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "missing closing parenthesis at offset 2");
    ASSERT_EQ(platform.asked.size(), 2u);
    EXPECT_EQ(platform.asked[1].text, "#(");
    EXPECT_TRUE(window.mnuRecordsBlank->isChecked());
    window.mnuRecordsStart->trigger();
    EXPECT_TRUE(window.mnuRecordsStart->isChecked());
    EXPECT_EQ(platform.asked.back().title,
              "Records|A line that matches this pattern starts a record:");
    EXPECT_EQ(window.RecordStart(), "^#");
    WaitForTheRun();  // a pattern's preview is built on the worker
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b ", "#c d", "#e"}));

    // where the join would fail, the preview's last row says why
    platform.textAnswers = {QString("^(a+)+$")};
    File("list.txt", "start\r\n" + std::string(40, 'a') + "b\r\nmore\r\n");
    Load(path);
    window.mnuRecordsStart->trigger();
    WaitForTheRun();
    EXPECT_EQ(Entries(window.lstOutputText),
              QStringList({"start", "(the pattern needs too much work on line 2)"}));
    // and the join stops there, in a box of its own, the file as it was
    window.cmdStartPlaitrex_Click();
    WaitForTheRun();
    EXPECT_EQ(platform.messages.back().title, "Records Error");
    EXPECT_EQ(platform.messages.back().text, "the pattern needs too much work on line 2\r\n" +
                                                 Path("listMerged.txt") +
                                                 "\r\n(the file was left as it was)");
    EXPECT_EQ(ReadFile(dir / "listMerged.txt"), "a b\r\n#c d #e\r\n");

    window.mnuRecordsLines->trigger();
    EXPECT_TRUE(window.txtMultiLines->isEnabled());
    EXPECT_TRUE(window.updUpDownLines->isEnabled());
    EXPECT_EQ(window.txtMultiLines->toolTip(), kMultiLinesTip);
    EXPECT_EQ(window.txtOutputFileName->text(), Path("listMerge2.txt"));
    EXPECT_EQ(window.RecordStart(), "^(a+)+$");  // kept for the next time
}

// The output field as a shell reads a path: "~/" is the home folder; a name of nothing or of
// spaces only is refused, and nothing is written.
TEST_F(InteractiveTest, TheOutputNameIsReadAsAShellReadsIt) {
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(Path("home")));
    QDir().mkpath(Path("home"));
    Load(File("list.txt", kAbc));
    window.txtOutputFileName->setText("~/out.txt");
    window.cmdStartPlaitrex_Click();
    WaitForTheRun();
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(ReadFile(dir / "home/out.txt"), "a b\r\nc \r\n");
    for (const QString blank : {"", "   "}) {
        platform.messages.clear();
        window.txtOutputFileName->setText(blank);
        window.cmdStartPlaitrex_Click();
        WaitForTheRun();
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].title, "Output Error");
        EXPECT_EQ(platform.messages[0].text,
                  "No output file name\r\n" + blank + "\r\n(no file was made)");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    qputenv("HOME", home);
}

// A text in another encoding shows its encoding after the path (which keeps its caption) and
// its characters in the preview, and is written back in it; Options > Encoding loads the file
// again by the encoding chosen (a byte-order mark wins over it), and Other... refuses a name ICU
// does not know.
TEST_F(InteractiveTest, TheEncodingIsShownChosenAndWrittenBack) {
    const QString utf16 = File("utf16.txt",
                               "\xFF\xFE"
                               "C\0a\0f\0\xE9\0\r\0\n\0x\0\r\0\n\0"s);
    const int pathWidth = window.lblInputFileName->width();
    Load(utf16);
    EXPECT_EQ(window.lblInputFileName->text(), utf16);
    EXPECT_TRUE(window.lblInputEncoding->isVisible() || !window.isVisible());
    EXPECT_FALSE(window.lblInputEncoding->isHidden());
    EXPECT_EQ(window.lblInputEncoding->text(), "UTF-16 LE");
    EXPECT_TRUE(window.lblInputEncoding->toolTip().contains("byte-order mark"));
    EXPECT_EQ(window.lblInputEncoding->accessibleName(), "Input Encoding");
    EXPECT_EQ(window.lblInputFileName->width() + window.lblInputEncoding->width(), pathWidth);
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"\uFEFFCafé x"}));
    Join();
    EXPECT_EQ(ReadFile(dir / "utf16Merge2.txt"),
              "\xFF\xFE"
              "C\0a\0f\0\xE9\0 \0x\0\r\0\n\0"s);

    const QString cp = File("cp.txt", "Caf\xE9\r\n");
    Load(cp);
    EXPECT_EQ(window.lblInputEncoding->text(), "windows-1252");
    EXPECT_EQ(Entries(window.lstInputText), QStringList({"Café"}));
    window.mnuEncodingWindows1251->trigger();  // loaded again, by the fallback chosen
    WaitForTheRun();
    EXPECT_TRUE(window.mnuEncodingAutomatic->isChecked());
    EXPECT_EQ(window.lblInputEncoding->text(), "windows-1251");
    EXPECT_EQ(window.lblInputEncoding->toolTip(),
              "The input file is read as Cyrillic (Windows-1251): it has no byte-order mark and "
              "is not UTF-8; the output is written in it (Options > Encoding)");
    EXPECT_EQ(Entries(window.lstInputText), QStringList({"Cafй"}));
    window.mnuEncodingUtf8->trigger();  // Automatic off: the byte is refused, the text stays
    WaitForTheRun();
    EXPECT_FALSE(window.mnuEncodingAutomatic->isChecked());
    ASSERT_EQ(platform.messages.size(), 1u) << window.Encoding().encoding.Name();
    EXPECT_EQ(platform.messages.back().text,
              "byte 4 is not UTF-8 (E9) (chosen in Options > Encoding)\r\nError Inputting " + cp +
                  "\r\n");
    EXPECT_EQ(Entries(window.lstInputText), QStringList({"Cafй"}));

    platform.textAnswers = {"nonsense", "KOI8-R"};
    window.mnuEncodingOther->trigger();
    WaitForTheRun();
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages.back().text, "'nonsense' is no encoding ICU knows");
    EXPECT_EQ(platform.asked.back().text, "nonsense");  // asked again, to be mended
    EXPECT_TRUE(window.mnuEncodingOther->isChecked());
    EXPECT_EQ(window.Encoding().encoding.Name(), "KOI8-R");
    EXPECT_EQ(window.lblInputEncoding->text(), "KOI8-R");
    EXPECT_EQ(Entries(window.lstInputText), QStringList({"CafИ"}));
    window.mnuEncodingOther->trigger();  // cancelled: the encoding stays
    EXPECT_TRUE(window.mnuEncodingOther->isChecked());
    EXPECT_EQ(window.Encoding().encoding.Name(), "KOI8-R");
    // A mark wins over the encoding chosen, which reads the texts without one.
    Load(utf16);
    EXPECT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(window.lblInputEncoding->text(), "UTF-16 LE");
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"\uFEFFCafé x"}));
    Load(cp);
    EXPECT_EQ(window.lblInputEncoding->text(), "KOI8-R");

    window.mnuEncodingAutomatic->trigger();  // KOI8-R the fallback
    WaitForTheRun();
    EXPECT_TRUE(window.Encoding().automatic);
    EXPECT_EQ(window.lblInputEncoding->text(), "KOI8-R");
    Load(File("plain.txt", "Café\r\n"));  // plain UTF-8: nothing shown, the path's room back
    EXPECT_TRUE(window.lblInputEncoding->isHidden());
    EXPECT_EQ(window.lblInputFileName->width(), pathWidth);
    Load(File("bare16.txt", "C\0a\0f\0\xE9\0\r\0\n\0"s));  // UTF-16 told by its units
    EXPECT_EQ(window.lblInputEncoding->text(), "UTF-16 LE");
    EXPECT_EQ(window.lblInputEncoding->toolTip(),
              "The input file is read as UTF-16 LE: it has no byte-order mark and its units are "
              "UTF-16 text; the output is written in it (Options > Encoding)");
    EXPECT_EQ(Entries(window.lstInputText), QStringList({"Café"}));
    Load(utf16);
    Load(File("empty.txt", ""));  // no text: no encoding named beside its path
    EXPECT_TRUE(window.lblInputEncoding->isHidden());
}

// An encoding chosen while a load runs reads the file again once that load ends.
TEST_F(InteractiveTest, AnEncodingChosenDuringALoadReadsTheFileAgain) {
    std::string text;
    for (int i = 0; i < 1'000'000; ++i) text += "Caf\xE9\r\n";
    dialog.choices.push_back(File("cp.txt", text));
    window.cmdInputFile_Click();
    ASSERT_TRUE(window.Runs().Running());
    window.mnuEncodingWindows1251->trigger();
    WaitForTheRun();
    EXPECT_EQ(window.lblInputEncoding->text(), "windows-1251");
    EXPECT_EQ(Entries(window.lstInputText).front(), "Cafй");
}

// The Options menu: one separator checked at a time, named in Space Pad's caption and
// tooltip; the preview shows the rows as they will be written, quoted when asked.
TEST_F(InteractiveTest, TheSeparatorAndTheQuotingShapeThePreview) {
    EXPECT_EQ(window.menuBar()->actions(),
              (QList<QAction*>{window.mnuFile->menuAction(), window.mnuOptions->menuAction(),
                               window.mnuHelp->menuAction()}));
    EXPECT_EQ(window.mnuOptions->title(), "&Options");
    EXPECT_EQ(window.mnuOptions->actions(),
              (QList<QAction*>{window.mnuOptionsSeparator->menuAction(), window.mnuOptionsQuote,
                               window.mnuOptionsRecords->menuAction(),
                               window.mnuOptionsEncoding->menuAction()}));
    EXPECT_EQ(window.mnuOptionsSeparator->title(), "&Separator");
    EXPECT_EQ(window.mnuOptionsQuote->text(), "&Quote Fields (CSV)");
    EXPECT_FALSE(window.mnuOptionsQuote->isChecked());
    Load(File("names.txt", "Smith, John\r\nx\r\nsay \"hi\"\r\ny\r\n"));
    const struct {
        QAction* item;
        QString caption, article;
        QStringList rows;
    } choices[] = {
        {window.mnuSeparatorTab, "Tab &Pad", "a Tab", {"Smith, John\u2409x", "say \"hi\"\u2409y"}},
        {window.mnuSeparatorComma, "Comma &Pad", "a Comma", {"Smith, John,x", "say \"hi\",y"}},
        {window.mnuSeparatorSemicolon,
         "Semicolon &Pad",
         "a Semicolon",
         {"Smith, John;x", "say \"hi\";y"}},
        {window.mnuSeparatorSpace, "Space &Pad", "a Space", {"Smith, John x", "say \"hi\" y"}},
    };
    const QStringList captions = {"&Space", "&Tab", "&Comma", "Se&micolon", "&Other..."};
    QStringList shown;
    for (QAction* item : window.mnuOptionsSeparator->actions()) shown << item->text();
    EXPECT_EQ(shown, captions);
    for (const auto& c : choices) {
        c.item->trigger();
        int checked = 0;
        for (QAction* item : window.mnuOptionsSeparator->actions()) checked += item->isChecked();
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(c.item->isChecked());
        EXPECT_EQ(window.chkSpacePad->text(), c.caption);
        EXPECT_EQ(window.chkSpacePad->toolTip(),
                  "Insert " + c.article + " between the multi-line segments of the output line");
        EXPECT_EQ(
            QAccessible::queryAccessibleInterface(window.chkSpacePad)->text(QAccessible::Name),
            QString(c.caption).remove('&'));
        EXPECT_EQ(Entries(window.lstOutputText), c.rows) << c.caption.toStdString();
    }
    window.mnuSeparatorComma->trigger();
    window.mnuOptionsQuote->trigger();
    EXPECT_EQ(Entries(window.lstOutputText),
              QStringList({"\"Smith, John\",x", "\"say \"\"hi\"\"\",y"}));
    // with nothing between the segments there is nothing to quote against
    window.chkSpacePad->SetValue(0);
    EXPECT_FALSE(window.mnuOptionsQuote->isEnabled());
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"Smith, Johnx", "say \"hi\"y"}));
    window.chkSpacePad->SetValue(1);
    EXPECT_TRUE(window.mnuOptionsQuote->isEnabled());
    window.cmdStartPlaitrex_Click();
    WaitForTheRun();
    EXPECT_EQ(ReadFile(dir / "namesMerge2.txt"), "\"Smith, John\",x\r\n\"say \"\"hi\"\"\",y\r\n");
}

// Other asks for any text of 1 to 32 characters, \t standing for a tab; Cancel, an empty text
// or a longer one changes nothing.
TEST_F(InteractiveTest, OtherTakesATextOfItsOwn) {
    Load(File("list.txt", kAbc));
    window.mnuSeparatorComma->trigger();
    const struct {
        std::optional<QString> typed;
        QString separator;
        QString caption;
        QStringList rows;
        bool refused;
    } cases[] = {
        {std::nullopt, ",", "Comma &Pad", {"a,b"}, false},
        {QString(""), ",", "Comma &Pad", {"a,b"}, false},
        {QString(" | "), " | ", "Other &Pad", {"a | b"}, false},
        {QString("\\t;"), "\t;", "Other &Pad", {"a\u2409;b"}, false},
        {QString(33, 'x'), "\t;", "Other &Pad", {"a\u2409;b"}, true},
        {QString(32, 'x'), QString(32, 'x'), "Other &Pad", {"a" + QString(32, 'x') + "b"}, false},
        {QString("\u2192"), "\u2192", "Other &Pad", {"a\u2192b"}, false},
        {QString(" "), " ", "Space &Pad", {"a b"}, false},
    };
    for (const auto& c : cases) {
        const QString before = window.SeparatorText();
        platform.asked.clear();
        platform.messages.clear();
        platform.textAnswers = {c.typed};
        window.mnuSeparatorOther->trigger();
        ASSERT_EQ(platform.asked.size(), 1u);
        EXPECT_EQ(platform.asked[0].title,
                  "Separator|Text to put between the merged lines (\\t for a tab):");
        EXPECT_EQ(platform.asked[0].text, QString(before).replace('\t', "\\t"));
        EXPECT_EQ(window.SeparatorText(), c.separator);
        EXPECT_EQ(window.chkSpacePad->text(), c.caption);
        EXPECT_EQ(Entries(window.lstOutputText), c.rows);
        EXPECT_EQ(platform.messages.size(), c.refused ? 1u : 0u);
        int checked = 0;
        for (QAction* item : window.mnuOptionsSeparator->actions()) checked += item->isChecked();
        EXPECT_EQ(checked, 1);
        EXPECT_EQ(window.mnuSeparatorOther->isChecked(), c.caption == "Other &Pad");
    }
    EXPECT_EQ(window.chkSpacePad->toolTip(),
              "Insert a Space between the multi-line segments of the output line");
    platform.textAnswers = {QString(" ; ")};
    window.mnuSeparatorOther->trigger();
    EXPECT_EQ(window.chkSpacePad->toolTip(),
              "Insert \" ; \" between the multi-line segments of the output line");
}

// A click on Unix (LF) rebuilds the preview at once: segments cut at LF, a CR before the LF
// dropped, a lone CR kept; a second click goes back to the CR rule.
TEST_F(InteractiveTest, TheUnixBoxCutsThePreviewAtLf) {
    Load(File("lf.txt", "a\nb\r\nc\rd\ne\n"));
    const QString cr(QChar(0x240D)), lf(QChar(0x240A));
    EXPECT_EQ(Entries(window.lstInputText), QStringList({"a" + lf + "b", "c"}));
    QTest::mouseClick(window.chkUnixLF, Qt::LeftButton);
    EXPECT_EQ(Entries(window.lstInputText), QStringList({"a", "b", "c" + cr + "d", "e"}));
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b", "c" + cr + "d e"}));
    QTest::mouseClick(window.chkUnixLF, Qt::LeftButton);
    EXPECT_EQ(Entries(window.lstInputText), QStringList({"a" + lf + "b", "c"}));
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a" + lf + "b c"}));
}

// What the box does to the bytes of a join: LF line ends out, the CR of a CR LF dropped; clear,
// the CR rule as ever. A grayed box joins as a clear one.
TEST_F(InteractiveTest, TheUnixBoxChoosesTheLineEndsOfTheJoin) {
    const struct {
        std::string text;
        int box;
        std::string bytes;
    } cases[] = {
        {"a\r\nb\r\nc", 1, "a b\nc \n"},    {"a\r\nb\r\nc", 0, "a b\r\nc \r\n"},
        {"a\nb\nc\n", 1, "a b\nc \n"},      {"a\nb\nc\n", 0, "a\nb\nc\n \r\n"},
        {"a\nb\nc\n", 2, "a\nb\nc\n \r\n"}, {"x\ry\n", 1, "x\ry \n"},
    };
    for (const auto& c : cases) {
        Load(File("list.txt", c.text));
        window.chkUnixLF->SetValue(c.box);
        window.cmdStartPlaitrex_Click();
        WaitForTheRun();
        EXPECT_EQ(ReadFile(dir / "listMerge2.txt"), c.bytes)
            << c.box << ::testing::PrintToString(c.text);
    }
}

// With the box set the window writes exactly what plaitrex-join --lf writes, whatever the text
// and the options.
TEST_F(InteractiveTest, TheUnixJoinMatchesPlaitrexJoin) {
    std::mt19937 random(10);
    const std::string alphabet("ab\r\r\n\n\t\x80 ", 9);
    window.txtTranChar->setText("#");
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const int size = std::uniform_int_distribution<>(1, 300)(random);
        for (int i = 0; i < size; ++i)
            text += alphabet[std::uniform_int_distribution<>(0, 8)(random)];
        const int count = 1 + round % 4, width = round % 5;  // width 0: no padding
        const bool spacePad = round % 2 == 0, translate = round % 3 == 0, append = round % 7 == 3;
        window.txtMultiLines->setText(QString::number(count));
        window.chkSpacePad->SetValue(spacePad);
        window.chkMinWidth->SetValue(width > 0);
        window.txtMinWidth->setText(QString::number(std::max(width, 1)));
        window.chkTranTo->SetValue(translate);
        window.chkAppendFile->SetValue(append);
        const std::string windowOutput = "inMerge" + std::to_string(count) + ".txt";
        WriteFile(dir / windowOutput, "old");
        WriteFile(dir / "cli.txt", "old");
        Load(File("in.txt", text));
        window.chkUnixLF->SetValue(1);
        window.cmdStartPlaitrex_Click();
        WaitForTheRun();
        QStringList arguments{
            "--lf", "-n",           QString::number(count), spacePad ? "-s" : "--no-space-pad",
            "-o",   Path("cli.txt")};
        if (width > 0) arguments << "-w" << QString::number(width);
        if (translate) arguments << "-t#";
        if (append) arguments << "-a";
        arguments << Path("in.txt");
        ASSERT_EQ(QProcess::execute(PLAITREX_JOIN, arguments), 0) << round;
        ASSERT_EQ(ReadFile(dir / windowOutput), ReadFile(dir / "cli.txt"))
            << "round " << round << " " << ::testing::PrintToString(text);
    }
}

// The window's join and plaitrex-join given the options that map to the window's write the
// same bytes, in every encoding: one road for both. Each row changes one option of the
// window's defaults (every 2 lines, a space between, CR line ends, no width, no translation).
TEST_F(InteractiveTest, TheWindowWritesWhatPlaitrexJoinWrites) {
    const std::string utf8 = "Имя,\"x\"\r\n\tПётр\r\n\r\nP 1 c\r\nd;e\r\nP 2\r\n\r\nlast";
    struct Encoded {
        const char* name;
        std::string bytes;  // the text in it
        EncodingChoice choice;
        const char* options;  // plaitrex-join's for the encoding
    };
    Encoded encodings[] = {
        {"UTF-8", utf8, {}, ""},
        {"UTF-8 with a mark", std::string(kByteOrderMark) + utf8, {}, ""},
        {"UTF-16 LE with a mark", "", {}, ""},
        {"windows-1251",
         "",
         {true, TextEncoding::Named("windows-1251")},
         "--fallback-encoding=windows-1251"},
    };
    const auto encoded = [&](const char* name, const std::string& text) {
        std::string out;
        Encoder(EncodingRead{TextEncoding::Named(name), true})
            .Encode(text.data(), text.data() + text.size(), true, out);
        return out;
    };
    encodings[2].bytes = encoded("UTF-16LE", std::string(kByteOrderMark) + utf8);
    encodings[3].bytes = encoded("windows-1251", utf8);
    // What the output holds before, in the encoding the join writes: an append to a file in
    // another is refused.
    const auto old = [&](const Encoded& e) {
        return e.bytes.starts_with("\xFF\xFE") ? encoded("UTF-16LE", "\uFEFFold\r\n")
                                               : std::string("old\r\n");
    };
    const struct {
        const char* change;
        std::function<void(frmPlaitrex&)> set;
        QStringList arguments;  // plaitrex-join's
    } rows[] = {
        {"defaults", [](frmPlaitrex&) {}, {}},
        {"count 3", [](frmPlaitrex& w) { w.txtMultiLines->setText("3"); }, {"-n", "3"}},
        {"no space pad", [](frmPlaitrex& w) { w.chkSpacePad->SetValue(0); }, {"--no-space-pad"}},
        {"tab", [](frmPlaitrex& w) { w.SetSeparator("\t"); }, {"-d", "\\t"}},
        {"CSV",
         [](frmPlaitrex& w) {
             w.SetSeparator(",");
             w.mnuOptionsQuote->setChecked(true);
         },
         {"--csv"}},
        {"quoted by spaces", [](frmPlaitrex& w) { w.mnuOptionsQuote->setChecked(true); }, {"-q"}},
        {"width",
         [](frmPlaitrex& w) {
             w.txtMinWidth->setText("6");
             w.chkMinWidth->SetValue(1);
         },
         {"-w", "6"}},
        {"translated", [](frmPlaitrex& w) { w.chkTranTo->SetValue(1); }, {"-t#"}},
        {"Unix (LF)", [](frmPlaitrex& w) { w.chkUnixLF->SetValue(1); }, {"--lf"}},
        {"records at blank lines",
         [](frmPlaitrex& w) { w.SetRecords(RecordRule::Blank, ""); },
         {"-p"}},
        {"records at a pattern",
         [](frmPlaitrex& w) { w.SetRecords(RecordRule::Start, "^P \\d"); },
         {"-r", "^P \\d"}},
        {"appended", [](frmPlaitrex& w) { w.chkAppendFile->SetValue(1); }, {"-a"}},
    };
    for (const auto& e : encodings) {
        for (const auto& row : rows) {
            const std::string shown = std::string(e.name) + ", " + row.change;
            frmPlaitrex joined(platform, dialog);
            joined.chkSpacePad->SetValue(1);
            joined.txtTranChar->setText("#");
            joined.SetEncoding(e.choice);
            WriteFile(dir / "in.txt", e.bytes);
            joined.OpenInputFile(Path("in.txt"));
            while (joined.Runs().Running())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            row.set(joined);
            joined.txtOutputFileName->setText(Path("window.txt"));
            WriteFile(dir / "window.txt", old(e));
            WriteFile(dir / "cli.txt", old(e));
            joined.cmdStartPlaitrex_Click();
            while (joined.Runs().Running())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QStringList arguments = row.arguments;
            if (!arguments.contains("--lf")) arguments << "--cr";
            if (*e.options != '\0') arguments << e.options;
            arguments << "-o" << Path("cli.txt") << Path("in.txt");
            ASSERT_EQ(QProcess::execute(PLAITREX_JOIN, arguments), 0) << shown;
            EXPECT_EQ(ReadFile(dir / "window.txt"), ReadFile(dir / "cli.txt")) << shown;
            EXPECT_TRUE(platform.messages.empty()) << shown;
        }
    }
}

// A join that fails tells it alike in the window and in plaitrex-join, at every step from
// opening the output to giving it its name: the same reason and the same ending, a line's
// failure naming the line; and the output as it was before. A step fails by a stand-in for
// the system's call (in the window's process, and preloaded into plaitrex-join).
TEST_F(InteractiveTest, TheWindowAndPlaitrexJoinTellAFailureAlike) {
    std::filesystem::create_directory(dir / "folder");
    struct Row {
        const char* failure;
        std::string text;
        std::function<void(frmPlaitrex&)> set;
        QStringList arguments;  // plaitrex-join's
        std::string output;
        const char* title;
        std::string reason;
        const char* ending;
        const char* standIn = nullptr;  // the variable that makes it fail the output's step
        const char* library = nullptr;  // where plaitrex-join finds that stand-in
    };
    const auto stepFails = [&](const char* step, const char* standIn, const char* library,
                               QStringList arguments = {}) {
        return Row{step,
                   "a\r\nb\r\n",
                   [](frmPlaitrex&) {},
                   arguments,
                   dir / "out.txt",
                   "Output Error",
                   "Input/output error",
                   "the file was left as it was",
                   standIn,
                   library};
    };
    const Row rows[] = {
        {"a folder that is not there",
         "a\r\nb\r\n",
         [](frmPlaitrex&) {},
         {},
         dir / "no/such/out.txt",
         "Output Error",
         "No such file or directory",
         "no file was made"},
        {"a folder",
         "a\r\nb\r\n",
         [](frmPlaitrex&) {},
         {},
         dir / "folder",
         "Output Error",
         "Is a directory",
         "the file was left as it was"},
        {"a full device",
         "a\r\nb\r\n",
         [](frmPlaitrex&) {},
         {},
         "/dev/full",
         "Output Error",
         "No space left on device",
         "the file is incomplete"},
        {"a separator the encoding cannot hold",
         "\xC0\r\nb\r\n",
         [](frmPlaitrex& w) {
             w.SetEncoding({true, TextEncoding::Named("windows-1251")});
             w.chkSpacePad->SetValue(1);
             w.SetSeparator("\xE2\x9C\x93");
         },
         {"--fallback-encoding=windows-1251", "-d", "\xE2\x9C\x93"},
         dir / "out.txt",
         "Output Error",
         "",
         "the file was left as it was"},
        {"a pattern too costly on a line",
         "start\r\n" + std::string(40, 'a') + "b\r\nmore\r\n",
         [](frmPlaitrex& w) { w.SetRecords(RecordRule::Start, "^(a+)+$"); },
         {"-r", "^(a+)+$"},
         dir / "out.txt",
         "Records Error",
         "the pattern needs too much work on line 2",
         "the file was left as it was"},
        stepFails("a write", "PLAITREX_FAIL_WRITE", FAILING_WRITE),
        // plaitrex-join flushes only when asked to; the window always does.
        stepFails("the flush", "PLAITREX_FAIL_SYNC", FAILING_SYNC, {"--sync"}),
        stepFails("the close", "PLAITREX_FAIL_CLOSE", FAILING_CLOSE),
        stepFails("the file given its name", "PLAITREX_FAIL_RENAME", FAILING_RENAME),
    };
    for (const auto& row : rows) {
        WriteFile(dir / "in.txt", row.text);
        WriteFile(dir / "out.txt", "old\r\n");
        frmPlaitrex joined(platform, dialog);
        row.set(joined);
        joined.OpenInputFile(Path("in.txt"));
        while (joined.Runs().Running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        joined.txtOutputFileName->setText(QString::fromStdString(row.output));
        platform.messages.clear();
        if (row.standIn) ::setenv(row.standIn, "out.txt", 1);
        joined.cmdStartPlaitrex_Click();
        while (joined.Runs().Running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (row.standIn) ::unsetenv(row.standIn);
        ASSERT_EQ(platform.messages.size(), 1u) << row.failure;
        const QStringList box = platform.messages[0].text.split("\r\n");
        ASSERT_EQ(box.size(), 3) << row.failure;
        EXPECT_EQ(platform.messages[0].title, row.title) << row.failure;
        if (!row.reason.empty()) {
            EXPECT_EQ(box[0].toStdString(), row.reason) << row.failure;
        }
        EXPECT_EQ(box[2], QString("(%1)").arg(row.ending)) << row.failure;
        EXPECT_EQ(ReadFile(dir / "out.txt"), "old\r\n") << row.failure;

        QProcess cli;
        if (row.standIn) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("LD_PRELOAD", row.library);
            environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
            environment.insert(row.standIn, "out.txt");
            cli.setProcessEnvironment(environment);
        }
        cli.start(PLAITREX_JOIN, QStringList(row.arguments)
                                     << "--cr"
                                     << "-o" << QString::fromStdString(row.output)
                                     << Path("in.txt"));
        ASSERT_TRUE(cli.waitForFinished()) << row.failure;
        EXPECT_EQ(cli.exitCode(), 1) << row.failure;
        const QString said = QString::fromUtf8(cli.readAllStandardError());
        // The same reason, the input named where a line of it is the cause, the same ending.
        const QString named =
            row.title == std::string("Records Error") ? Path("in.txt") + ": " + box[0] : box[0];
        EXPECT_TRUE(said.contains(named)) << row.failure << ": " << said.toStdString();
        EXPECT_TRUE(said.endsWith(" " + box[2] + "\n"))
            << row.failure << ": " << said.toStdString();
        EXPECT_EQ(ReadFile(dir / "out.txt"), "old\r\n") << row.failure;
    }
}

// Bytes that are not text are shown, one row an entry, never as line breaks; a byte that is
// not UTF-8 as U+FFFD, one for each (the text is UTF-8: more valid characters than stray bytes).
TEST_F(InteractiveTest, EntriesShowEveryByteOnOneRow) {
    Load(File("odd.txt", std::string("t\tab\0x\x1B\x7F\r\n\xE9t\xE9\r\nr\xC3\xA9sum\xC3\xA9\r\n"
                                     "a\xE2\x80\xA8"
                                     "b\xE2\x80\xA9"
                                     "c\xC2\x85"
                                     "d\r\nn\x85l \xC3\xBC\r\n"
                                     "caf\xC3\xA9 caf\xE9 \xE6\x97\xA5\xC3\r\n"
                                     "\xFF\xFE"
                                     "a\r\n",
                                     69)));
    const QChar newLine(0x2424);
    EXPECT_EQ(Entries(window.lstInputText),
              QStringList({QString("t") + QChar(0x2409) + "ab" + QChar(0x2400) + "x" +
                               QChar(0x241B) + QChar(0x2421),
                           QString("\uFFFDt\uFFFD"), QString("r\u00E9sum\u00E9"),
                           QString("a") + newLine + "b" + newLine + "c" + newLine + "d",
                           QString("n\uFFFDl \u00FC"),
                           // valid and broken in one row: each character by itself
                           QString("caf\u00E9 caf\uFFFD \u65E5\uFFFD"),
                           QString("\uFFFD\uFFFDa")}));  // a UTF-16 file's mark
}

// With Width on, a UTF-8 text's rows line up in the preview as in the file: every row has
// the same display width, and the window writes what the command-line road writes.
TEST_F(InteractiveTest, Utf8RowsLineUp) {
    const std::string names =
        "caf\xC3\xA9\nna\xC3\xAFve\nabc\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n\xC3\x85ngstr\xC3"
        "\xB6m\nx\n";
    window.chkMinWidth->SetValue(1);
    window.txtMinWidth->setText("9");
    Load(File("names.txt", names));
    const QStringList rows = Entries(window.lstOutputText);
    ASSERT_EQ(rows.size(), 3);
    for (const QString& row : rows) {
        int columns = 0;
        for (const char32_t c : row.toUcs4()) columns += c >= 0x4E00 && c <= 0x9FFF ? 2 : 1;
        EXPECT_EQ(columns, 19) << row.toStdString();
    }
    EXPECT_EQ(rows[1], QString("abc       \u65E5\u672C\u8A9E   "));
    window.chkTranTo->SetValue(1);
    window.txtTranChar->setText("\u00B7");
    window.cmdStartPlaitrex_Click();
    WaitForTheRun();
    EXPECT_EQ(ReadFile(dir / "namesMerge2.txt"),
              "caf\xC2\xB7      na\xC2\xB7ve    \nabc       \xC2\xB7\xC2\xB7\xC2\xB7      \n"
              "\xC2\xB7ngstr\xC2\xB7m  x        \n");
}

// A count or width beyond 16 bits is refused with a message naming the field.
TEST_F(InteractiveTest, AFieldOutsideSixteenBitsIsRefused) {
    Load(File("list.txt", kAbc));
    window.txtMultiLines->setText("40000");
    window.chkSpacePad->SetValue(0);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Multi Lines: \"40000\" is outside -32768 to 32767");
    EXPECT_EQ(platform.messages[0].style, kStyleWarning);
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a b"}));
    EXPECT_FALSE(window.PreviewBusy);

    window.txtMultiLines->setText("2");
    window.txtMinWidth->setText("99999");
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text,
              "Minimum Line Width: \"99999\" is outside -32768 to 32767");
    window.cmdStartPlaitrex_Click();
    WaitForTheRun();
    ASSERT_EQ(platform.messages.size(), 3u);
    EXPECT_FALSE(QFile::exists(window.txtOutputFileName->text()));
    EXPECT_TRUE(window.cmdInputFile->isEnabled());
}

class JoinCommandTest : public InteractiveTest {
protected:
    JoinCommandTest() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.cmdStartPlaitrex->installEventFilter(&captions);
    }

    // Records the button's caption each time it is painted.
    struct CaptionRecorder : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                const QString caption = static_cast<QPushButton*>(watched)->text();
                if (seen.isEmpty() || seen.back() != caption) seen << caption;
            }
            return false;
        }
        QStringList seen;
    } captions;
};

TEST_F(JoinCommandTest, JoinsWithFeedback) {
    Load(File("list.txt", kAbc + "d"));
    captions.seen.clear();
    Join();
    EXPECT_EQ(captions.seen, QStringList({"Joining", "&Join Again"}));
    EXPECT_EQ(ReadFile((dir / "listMerge2.txt")), "a b\r\nc d\r\n");
    EXPECT_EQ(window.txtLinesIn->text(), "4");
    EXPECT_EQ(window.txtLinesOut->text(), "2");
    EXPECT_EQ(window.txtTotalLinesOut->text(), "2");
    for (QAction* item : {window.mnuFileInput, window.mnuFileOutput})
        EXPECT_TRUE(item->isEnabled());
    for (QWidget* button : {window.cmdStartPlaitrex, window.cmdInputFile, window.cmdOutputFile}) {
        EXPECT_TRUE(static_cast<QPushButton*>(button)->isEnabled());
    }
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_TRUE(window.pbTranSpace->isHidden());

    // appended, the total runs on; written anew, it starts again
    window.chkAppendFile->SetValue(1);
    Join();
    EXPECT_EQ(window.txtTotalLinesOut->text(), "4");
    EXPECT_EQ(ReadFile((dir / "listMerge2.txt")), "a b\r\nc d\r\na b\r\nc d\r\n");
    window.chkAppendFile->SetValue(0);
    window.txtMultiLines->setText("3");
    Join();
    EXPECT_EQ(window.txtLinesIn->text(), "6");
    EXPECT_EQ(window.txtLinesOut->text(), "2");
    EXPECT_EQ(window.txtTotalLinesOut->text(), "2");
}

// Translation shows its stage and stays in the loaded text; the preview keeps what it showed.
// A short run looks as it always did: no Cancel, no bar.
TEST_F(JoinCommandTest, TranslatesWithTheProgressBar) {
    std::string text(248, 'x');
    text[5] = '\t';
    Load(File("tabs.txt", text + "\r\n"));
    window.chkTranTo->SetValue(1);
    window.chkTranSpace->SetValue(0);
    window.txtTranChar->setText("_");
    // the preview shows the segments as the join will write them
    EXPECT_EQ(Entries(window.lstInputText).front(), QString("xxxxx_") + QString(242, 'x'));
    // However long the join takes on a loaded machine, Cancel is never shown over its stages.
    window.Runs().SetFeedbackDelay(-1);
    captions.seen.clear();
    Join();
    EXPECT_EQ(captions.seen, QStringList({"Translating", "Joining", "&Join Again"}))
        << captions.seen.join(",").toStdString();
    EXPECT_TRUE(window.pbTranSpace->isHidden());
    EXPECT_EQ((*window.InputText)[5], '_');
    EXPECT_EQ(ReadFile(dir / "tabsMerge2.txt"), "xxxxx_" + std::string(242, 'x') + " \r\n");
}

// The counts show from the first merged line on and end at the run's values; the bar, shown
// at once here, names each stage and ends at the last position reported before it hides.
TEST_F(JoinCommandTest, TheCountsAndTheBarShowTheFirstAndTheLastValues) {
    Load(File("list.txt", kAbc + "d"));
    QSignalSpy linesIn(window.txtLinesIn, &QLineEdit::textChanged);
    QSignalSpy linesOut(window.txtLinesOut, &QLineEdit::textChanged);
    Join();
    ASSERT_GE(linesOut.count(), 1);
    EXPECT_EQ(linesIn.first()[0].toString(), "2");
    EXPECT_EQ(linesOut.first()[0].toString(), "1");
    EXPECT_EQ(linesIn.last()[0].toString(), "4");
    EXPECT_EQ(linesOut.last()[0].toString(), "2");

    Load(File("long.txt", std::string(100050, 'x')));
    window.chkTranTo->SetValue(1);
    window.Runs().SetFeedbackDelay(0);
    QSignalSpy bar(window.pbTranSpace, &QProgressBar::valueChanged);
    QStringList stages;
    QObject::connect(window.pbTranSpace, &QProgressBar::valueChanged, [&] {
        if (stages.isEmpty() || stages.back() != window.pbTranSpace->toolTip()) {
            stages << window.pbTranSpace->toolTip();
        }
    });
    Join();
    ASSERT_GE(bar.count(), 1);
    EXPECT_EQ(stages, QStringList({"Translating", "Joining"})) << stages.join(",").toStdString();
    EXPECT_EQ(window.pbTranSpace->accessibleName(), "Joining");
    EXPECT_TRUE(window.pbTranSpace->isHidden());
}

// A new output file gets what the umask leaves of read and write for everyone.
TEST_F(JoinCommandTest, ANewOutputTakesTheUmask) {
    Load(File("list.txt", kAbc));
    const mode_t earlier = ::umask(027);
    Join();
    ::umask(earlier);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "listMerge2.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A count typed and not yet taken is taken first: corrected, previewed and in the proposal.
TEST_F(JoinCommandTest, ACountBelowOneIsJoinedByOnes) {
    Load(File("list.txt", kAbc));
    window.txtMultiLines->setText("0");
    Join();
    EXPECT_EQ(window.txtMultiLines->text(), "1");
    EXPECT_EQ(Entries(window.lstOutputText), QStringList({"a", "b", "c"}));
    EXPECT_EQ(ReadFile(dir / "listMerge1.txt"), kAbc);
}

// A failed join is reported, and the window is ready for another try.
TEST_F(JoinCommandTest, AFailedJoinPutsTheWindowBackInOrder) {
    std::string large;
    for (int i = 0; i < 100000; ++i) large += "a line\r\n";  // more than one buffer's worth
    Load(File("list.txt", large));
    window.chkTranTo->SetValue(1);
    QDir().mkpath(Path("folder.txt"));
    const struct {
        QString output, description, undone;
    } cases[] = {
        {Path("missing/out.txt"), "No such file or directory", "no file was made"},
        {Path("folder.txt"), "Is a directory", "the file was left as it was"},
        {"/dev/full", "No space left on device", "the file is incomplete"},
        // no one reads it: never waits, and says what to do
        {Path("fifo"),
         "no program is reading " + Path("fifo") + " (a FIFO): start its reader first",
         "the file was left as it was"},
    };
    ASSERT_EQ(::mkfifo(Path("fifo").toLocal8Bit().constData(), 0600), 0);
    for (const auto& c : cases) {
        platform.messages.clear();
        window.txtOutputFileName->setText(c.output);
        Join();
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text,
                  c.description + "\r\n" + c.output + "\r\n(" + c.undone + ")");
        EXPECT_EQ(platform.messages[0].style, kStyleWarning);
        EXPECT_EQ(platform.messages[0].title, "Output Error");
        EXPECT_FALSE(platform.messages[0].busyPointer);
        EXPECT_EQ(window.cmdStartPlaitrex->text(), "&Join Lines");
        EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());
        EXPECT_TRUE(window.cmdInputFile->isEnabled());
        EXPECT_TRUE(window.mnuFileOutput->isEnabled());
        EXPECT_TRUE(window.pbTranSpace->isHidden());
        EXPECT_FALSE(QApplication::overrideCursor());
    }
}

// Appending keeps what the file held, byte for byte, with nothing put between.
// The keyboard alone: Enter on a focused button presses it, and after a join the focus is back
// on the join button, so that the next Space joins again instead of switching an option.
TEST_F(JoinCommandTest, TheKeyboardJoinsAndKeepsItsPlace) {
    Load(File("list.txt", kAbc));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.cmdStartPlaitrex->setFocus();
    QTest::keyClick(window.cmdStartPlaitrex, Qt::Key_Return);
    WaitForTheRun();
    EXPECT_EQ(ReadFile(dir / "listMerge2.txt"), "a b\r\nc \r\n");
    EXPECT_EQ(QApplication::focusWidget(), window.cmdStartPlaitrex);
    EXPECT_EQ(window.chkUnixLF->Value(), 0);
    std::filesystem::remove(dir / "listMerge2.txt");
    QTest::keyClick(window.cmdStartPlaitrex, Qt::Key_Space);
    WaitForTheRun();
    EXPECT_EQ(ReadFile(dir / "listMerge2.txt"), "a b\r\nc \r\n");
    EXPECT_EQ(QApplication::focusWidget(), window.cmdStartPlaitrex);
    EXPECT_EQ(window.chkUnixLF->Value(), 0);
    // Enter on the output button opens its dialog
    dialog.choices.push_back(std::nullopt);
    window.cmdOutputFile->setFocus();
    QTest::keyClick(window.cmdOutputFile, Qt::Key_Enter);
    EXPECT_EQ(dialog.shownWith.back().flags, 4);
}

// A join that fails half-way (here at a file size limit, as at a full disk) leaves the output's
// folder as it was: the old file, no file, or a file appended to cut back to its old bytes.
TEST_F(JoinCommandTest, AJoinFailingHalfWayLeavesTheFolderAsItWas) {
    std::string large;
    for (int i = 0; i < 400000; ++i) large += "a line\r\n";
    Load(File("list.txt", large));
    std::filesystem::create_directory(dir / "out");
    const struct {
        int append;
        bool existed;
        QString undone;
    } cases[] = {
        {0, false, "(no file was made)"},
        {0, true, "(the file was left as it was)"},
        {1, true, "(the file was cut back to its length before)"},
        {1, false, "(no file was made)"},
    };
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit small = {1 << 20, limit.rlim_max};
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "out/out.txt");
        if (c.existed) WriteFile(dir / "out/out.txt", "the user's own\r\nlast line");
        const auto before = test::FolderContents(dir / "out");
        platform.messages.clear();
        window.chkAppendFile->SetValue(c.append);
        window.txtOutputFileName->setText(Path("out/out.txt"));
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        Join();
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text,
                  "File too large\r\n" + Path("out/out.txt") + "\r\n" + c.undone);
        EXPECT_EQ(test::FolderContents(dir / "out"), before) << c.append << c.existed;
    }
    std::signal(SIGXFSZ, signal);
}

// Before each join the window looks at its input file again: one changed since the load is
// loaded anew by the load's rules and merged as it is now, under the same output name; one
// removed is refused with the text loaded before kept; one emptied is not joined.
TEST_F(JoinCommandTest, TheJoinMergesTheFileAsItIsNow) {
    Load(File("list.txt", kAbc));
    window.txtOutputFileName->setText(Path("mine.txt"));
    Join();
    EXPECT_EQ(ReadFile(dir / "mine.txt"), "a b\r\nc \r\n");
    WriteFile(dir / "list.txt", "x\ny\nz\n");  // fixed in an editor, saved with Linux line ends
    Join();
    EXPECT_EQ(ReadFile(dir / "mine.txt"), "x y\nz \n");
    EXPECT_EQ(window.chkUnixLF->Value(), 1);
    EXPECT_EQ(Entries(window.lstOutputText).front(), "x y");
    EXPECT_EQ(window.txtOutputFileName->text(), Path("mine.txt"));
    EXPECT_EQ(window.cmdStartPlaitrex->text(), "&Join Again");
    EXPECT_TRUE(platform.messages.empty());

    std::filesystem::remove(dir / "list.txt");
    std::filesystem::remove(dir / "mine.txt");
    Join();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, "Input Error");
    EXPECT_EQ(platform.messages[0].text,
              "No such file or directory\r\nError Inputting " + Path("list.txt") + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "mine.txt"));
    EXPECT_EQ(*window.InputText, "x\ny\nz\n");
    EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());

    // another input chosen, the join works again
    platform.messages.clear();
    Load(File("other.txt", "p\nq\n"));
    window.txtOutputFileName->setText(Path("mine.txt"));
    Join();
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(ReadFile(dir / "mine.txt"), "p q\n");
    Load(File("list.txt", kAbc));
    window.txtOutputFileName->setText(Path("mine.txt"));
    std::filesystem::remove(dir / "mine.txt");

    platform.messages.clear();
    WriteFile(dir / "list.txt", "");
    Join();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, Path("list.txt") + " input file has no data");
    EXPECT_FALSE(std::filesystem::exists(dir / "mine.txt"));
    EXPECT_FALSE(window.cmdStartPlaitrex->isEnabled());
}

// A file that grows all the time (a log being written) is joined: changed since its load, it
// is loaded again and joined as that load found it, without looking at it once more.
TEST_F(JoinCommandTest, AGrowingFileIsJoinedAsLoaded) {
    Load(File("log.txt", "a\nb\n"));
    std::ofstream({dir / "log.txt"}, std::ios::app) << "c\n";
    window.Runs().SetGate(
        [&](CancelFlag) { std::ofstream({dir / "log.txt"}, std::ios::app) << "x\n"; });
    window.txtOutputFileName->setText(Path("out.txt"));
    window.cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !window.Runs().Running() && window.cmdStartPlaitrex->text() == "&Join Again";
        },
        10000))
        << "joined never";
    EXPECT_EQ(ReadFile(dir / "out.txt"), "a b\nc \n");
    EXPECT_TRUE(platform.messages.empty());
}

// A text translated by a join stays translated while its file is unchanged: the next join,
// the translation now off, still merges the translated text.
TEST_F(JoinCommandTest, ATranslatedTextOfAnUnchangedFileStays) {
    Load(File("list.txt", "a\tb\r\nc\r\n"));
    window.chkTranTo->SetValue(1);
    Join();
    const std::string translated = ReadFile(dir / "listMerge2.txt");
    EXPECT_EQ(translated, "a#b c\r\n");
    window.chkTranTo->SetValue(0);
    Join();
    EXPECT_EQ(ReadFile(dir / "listMerge2.txt"), translated);
}

// A run held at its first piece until the test lets it go: the window meanwhile answers, and
// shows the run and its Cancel at once (the delay set to 0).
class RunUnderWayTest : public JoinCommandTest {
protected:
    RunUnderWayTest() {
        std::string text;
        while (text.size() < (10u << 20)) text += "a line of text\r\n";
        Load(File("big.txt", text));
        WriteFile(dir / "out.txt", "the user's own\r\n");
        window.txtOutputFileName->setText(Path("out.txt"));
        window.txtLinesIn->setText("7");
        window.txtLinesOut->setText("8");
        // Held until released, or until the run is cancelled (a close waits for the worker).
        window.Runs().SetGate([this](CancelFlag cancel) {
            std::unique_lock lock(mutex);
            held = true;
            changed.notify_all();
            while (!released && !cancel->load())
                changed.wait_for(lock, std::chrono::milliseconds(5));
        });
    }
    ~RunUnderWayTest() override { Release(); }

    // Starts the join and waits until the worker is held and the window has shown the run.
    void StartHeld() {
        window.cmdStartPlaitrex->click();
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return held; });
    }
    void Release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    // Starts the join, held by the flush stand-in (variable names the file or the folder it
    // holds the flush of) for as long as the file "gate" in gates is there; whether it was
    // held. The test unsets PLAITREX_HOLD_GATE once it has opened the gate.
    bool StartHeldInAFlush(const test::TempDir& gates, const char* variable,
                           const std::string& name) {
        WriteFile(gates / "gate", "");
        ::setenv("PLAITREX_HOLD_GATE", (gates / "gate").c_str(), 1);
        ::setenv(variable, name.c_str(), 1);
        window.Runs().SetFeedbackDelay(0);
        window.cmdStartPlaitrex->click();
        const bool held =
            QTest::qWaitFor([&] { return std::filesystem::exists(gates / "gate.held"); }, 10000);
        ::unsetenv(variable);
        return held;
    }
    // Waits until the status line tells that the join let go has put its output back.
    bool ToldPutBack() {
        return QTest::qWaitFor(
            [&] {
                return window.lblStatus->accessibleName() ==
                       "Join cancelled: its output was put back";
            },
            10000);
    }
    // The folder, the text and the counts as before the run, the button's caption too (no join
    // has ended since the load); the status line says what was cancelled.
    void ExpectAllAsBefore(const QString& cancelled = "Join cancelled: ") {
        EXPECT_FALSE(window.lblStatus->isHidden());
        EXPECT_TRUE(window.lblStatus->accessibleName().startsWith(cancelled))
            << window.lblStatus->accessibleName().toStdString();
        const QString caption = "&Join Lines";
        EXPECT_EQ(ReadFile(dir / "out.txt"), "the user's own\r\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
        EXPECT_EQ(window.InputLength, static_cast<std::int64_t>(ReadFile(dir / "big.txt").size()));
        EXPECT_EQ(window.txtLinesIn->text(), "7");
        EXPECT_EQ(window.txtLinesOut->text(), "8");
        EXPECT_EQ(window.cmdStartPlaitrex->text(), caption);
        EXPECT_TRUE(window.cmdInputFile->isEnabled());
        EXPECT_TRUE(window.pbTranSpace->isHidden());
        EXPECT_FALSE(QApplication::overrideCursor());
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
};

TEST_F(RunUnderWayTest, TheButtonReadsCancelAndCancels) {
    window.Runs().SetFeedbackDelay(0);
    StartHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.cmdStartPlaitrex->text() == "Cancel"; }));
    EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());
    EXPECT_FALSE(window.cmdInputFile->isEnabled());
    EXPECT_FALSE(window.pbTranSpace->isHidden());
    window.cmdStartPlaitrex->click();
    Release();
    WaitForTheRun();
    ExpectAllAsBefore();
    EXPECT_EQ(QApplication::focusWidget(), window.cmdStartPlaitrex);
}

TEST_F(RunUnderWayTest, EscCancelsBeforeTheDelayHasPassed) {
    window.Runs().SetFeedbackDelay(-1);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    StartHeld();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_NE(window.cmdStartPlaitrex->text(), "Cancel");
    Release();
    WaitForTheRun();
    ExpectAllAsBefore();
}

// A cancelled load keeps the text, the preview and the output name loaded before.
TEST_F(RunUnderWayTest, ACancelledLoadKeepsWhatWasLoaded) {
    window.Runs().SetFeedbackDelay(0);
    const QStringList preview = Entries(window.lstOutputText);
    const QString label = window.lblInputFileName->text();
    const test::TempDir elsewhere;  // the output's folder holds what it held
    WriteFile(elsewhere / "other.txt", std::string(10u << 20, 'x'));
    dialog.choices.push_back(QString::fromStdString(elsewhere / "other.txt"));
    window.cmdInputFile_Click();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return held; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.cmdStartPlaitrex->text() == "Cancel"; }));
    EXPECT_EQ(window.pbTranSpace->toolTip(), "Loading");
    window.cmdStartPlaitrex->click();
    Release();
    WaitForTheRun();
    EXPECT_EQ(Entries(window.lstOutputText), preview);
    EXPECT_EQ(window.lblInputFileName->text(), label);
    EXPECT_EQ(window.txtOutputFileName->text(), Path("out.txt"));
    ExpectAllAsBefore("Load cancelled: the text shown is the one loaded before");
    EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());
}

// A join cancelled once its translation is done leaves the window's text as it was loaded: the
// next join, without Tran to, writes the text untranslated.
TEST_F(RunUnderWayTest, AJoinCancelledAfterItsTranslationKeepsTheLoadedText) {
    std::string text;
    while (text.size() < (4u << 20)) text += "a\tb\r\n";
    Release();  // the fixture's hold
    Load(File("tabs.txt", text));
    window.txtOutputFileName->setText(Path("out.txt"));
    window.chkTranTo->SetValue(1);
    window.Runs().SetFeedbackDelay(0);
    std::atomic<bool> joining{false}, held{false};
    QObject::connect(
        &window.Runs(), &RunController::TotalReset, &window.Runs(), [&] { joining = true; },
        Qt::DirectConnection);  // on the worker
    window.Runs().SetGate([&](CancelFlag cancel) {
        held = joining.load();
        while (joining && !cancel->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    window.cmdStartPlaitrex->click();
    // Cancelled at the gate, not while it joins a piece: a slow machine would let it go.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return held && window.cmdStartPlaitrex->text() == "Cancel"; }));
    window.cmdStartPlaitrex->click();
    WaitForTheRun();
    EXPECT_TRUE(*window.InputText == text) << "the text is not as loaded";
    EXPECT_EQ(ReadFile(dir / "out.txt"), "the user's own\r\n");
    window.Runs().SetGate({});
    window.chkTranTo->SetValue(0);
    Join();
    EXPECT_EQ(ReadFile(dir / "out.txt").substr(0, 9), "a\tb a\tb\r\n");
}

// A run held in a call that does not look at Cancel (a write to a slow network folder): half a
// second after Cancel the window goes on without it, showing the cancel, and the run puts the
// output back as it was once the call returns; the window then says so.
TEST_F(RunUnderWayTest, ARunThatCannotStopIsLetGo) {
    std::atomic<bool> stuck{true}, entered{false};
    window.Runs().SetGate([&](CancelFlag) {
        entered = true;
        while (stuck) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    window.Runs().SetFeedbackDelay(0);
    window.cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.cmdStartPlaitrex->text() == "Cancel"; }));
    // Cancelled before the run is held, it would stop as any run does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }));
    window.cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Runs().Running(); }, 5000));
    EXPECT_EQ(window.lblStatus->accessibleName(),
              "Join cancelled: its output is put back as it was once its write returns");
    EXPECT_EQ(window.cmdStartPlaitrex->toolTip(), QString(kJoinButtonTip));
    EXPECT_TRUE(window.cmdInputFile->isEnabled());
    stuck = false;
    EXPECT_TRUE(ToldPutBack());
    ExpectAllAsBefore();
}

// A run let go is heard no more: what it reports once its call returns never shows over the run
// under way after it.
TEST_F(RunUnderWayTest, ARunLetGoIsHeardNoMore) {
    std::atomic<int> runs{0};
    std::atomic<bool> firstStuck{true}, secondHeld{false}, secondReleased{false};
    window.Runs().SetGate([&](CancelFlag) {
        thread_local const int run = ++runs;
        if (run == 1) {
            while (firstStuck) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            secondHeld = true;
            while (!secondReleased) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    window.Runs().SetFeedbackDelay(0);
    window.cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }));
    window.cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Runs().Running(); }, 5000));
    window.txtOutputFileName->setText(Path("other.txt"));
    window.cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondHeld.load(); }));
    int heard = 0;  // counted on the window's thread, as the window hears it
    const auto counting = QObject::connect(
        &window.Runs(), &RunController::Progress, &window, [&] { ++heard; }, Qt::QueuedConnection);
    firstStuck = false;
    QTest::qWait(300);
    QObject::disconnect(counting);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(window.pbTranSpace->value(), 0);
    secondReleased = true;
    WaitForTheRun();
}

// While a cancelled join the window went on without still holds its output, another join into
// that file is refused, and the file is then the old text, with nothing of either run.
TEST_F(RunUnderWayTest, AFileStillWrittenByARunLetGoIsRefused) {
    std::atomic<bool> stuck{true}, entered{false};
    window.Runs().SetGate([&](CancelFlag) {
        if (entered.exchange(true)) return;
        while (stuck) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    window.chkAppendFile->SetValue(1);
    window.Runs().SetFeedbackDelay(0);
    window.cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }));
    // The first piece is written before the run is held there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFile(dir / "out.txt").size() > 1000; }));
    window.cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Runs().Running(); }, 5000));
    window.cmdStartPlaitrex->click();
    WaitForTheRun();
    const QString path = Path("out.txt");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages.back().text,
              path + " is still being written by a cancelled join; try again when it ends\r\n" +
                  path + "\r\n(the file was left as it was)");
    EXPECT_EQ(platform.messages.back().title, "Output Error");
    stuck = false;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ReadFile(dir / "out.txt") == "the user's own\r\n"; }, 10000));
}

// A cancel while the new file is flushed to a slow disk: the commit looks at it once the flush
// returns, and the old file stays byte for byte, with no other file; the window, which went on
// without the run meanwhile, then says that the output was put back.
TEST_F(RunUnderWayTest, ACancelDuringTheFlushKeepsTheOldFile) {
    Release();
    const test::TempDir gates;
    ASSERT_TRUE(StartHeldInAFlush(gates, "PLAITREX_HOLD_SYNC", "out.txt"));
    window.cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Runs().Running(); }, 5000));
    std::filesystem::remove(gates / "gate");
    EXPECT_TRUE(ToldPutBack());
    ::unsetenv("PLAITREX_HOLD_GATE");
    ExpectAllAsBefore();
}

// A cancel that comes once the new file has its name (here while its folder is flushed) is no
// cancel: the join is done, and the window shows it done.
TEST_F(RunUnderWayTest, ACancelAfterTheRenameIsNoCancel) {
    Release();
    const test::TempDir gates;
    ASSERT_TRUE(
        StartHeldInAFlush(gates, "PLAITREX_HOLD_FOLDER_SYNC", dir.path().filename().string()));
    window.cmdStartPlaitrex->click();
    std::filesystem::remove(gates / "gate");
    WaitForTheRun();
    ::unsetenv("PLAITREX_HOLD_GATE");
    EXPECT_EQ(ReadFile(dir / "out.txt").substr(0, 33), "a line of text a line of text\r\na ");
    EXPECT_EQ(window.cmdStartPlaitrex->text(), "&Join Again");
    EXPECT_EQ(window.cmdStartPlaitrex->toolTip(), kJoinButtonTip);
    EXPECT_TRUE(platform.messages.empty());
}

// Closing the window while a cancelled join it went on without is held in a write: the window
// is gone at once, its options saved, and the run, which no longer touches the window, puts the
// output back once the write returns; the program's end waits for that.
TEST_F(RunUnderWayTest, ClosingNeverWaitsForARunLetGo) {
    Release();
    auto other = std::make_unique<frmPlaitrex>(platform, dialog);
    bool unloaded = false;
    QObject::connect(other.get(), &frmPlaitrex::Unload, [&] { unloaded = true; });
    other->OpenInputFile(Path("big.txt"));
    while (other->Runs().Running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    other->txtOutputFileName->setText(Path("out.txt"));
    std::atomic<bool> stuck{true}, entered{false};
    other->Runs().SetGate([&](CancelFlag) {
        entered = true;
        while (stuck) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    other->Runs().SetFeedbackDelay(0);
    other->cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }));
    other->cmdStartPlaitrex->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other->Runs().Running(); }, 5000));
    // Should the close wait for the run after all, it is released after 3 s rather than never.
    std::thread guard([&] {
        for (int i = 0; i < 300 && stuck; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stuck = false;
    });
    const auto start = std::chrono::steady_clock::now();
    other->close();
    other.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    guard.join();
    EXPECT_TRUE(unloaded);
    stuck = false;
    RunController::WaitForRunsLetGo();
    EXPECT_EQ(ReadFile(dir / "out.txt"), "the user's own\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// The output name a load proposes follows the count as it is when the load ends.
TEST_F(RunUnderWayTest, TheProposedNameFollowsACountChangedDuringTheLoad) {
    const test::TempDir elsewhere;
    WriteFile(elsewhere / "other.txt", std::string(1u << 20, 'x'));
    dialog.choices.push_back(QString::fromStdString(elsewhere / "other.txt"));
    window.cmdInputFile_Click();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return held; });
    }
    window.txtMultiLines->setText("3");
    Release();
    WaitForTheRun();
    EXPECT_EQ(window.txtOutputFileName->text(),
              QString::fromStdString(elsewhere / "otherMerge3.txt"));
}

// Options changed while the run is under way are taken, and the preview is rebuilt once, when
// it ends.
TEST_F(RunUnderWayTest, OptionsChangedMeanwhileGiveOneRebuildAtTheEnd) {
    const QStringList before = Entries(window.lstOutputText);
    QSignalSpy rebuilds(window.lstOutputText->model(), &QAbstractItemModel::modelReset);
    StartHeld();
    window.chkSpacePad->SetValue(0);
    window.chkMinWidth->SetValue(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds.count(), 0);
    Release();
    WaitForTheRun();
    EXPECT_EQ(rebuilds.count(), 1);
    const QStringList shown = Entries(window.lstOutputText);
    EXPECT_NE(shown, before);
    window.RefreshPreview();
    EXPECT_EQ(Entries(window.lstOutputText), shown);  // built with the options as they are
}

// Closed during a run, the window cancels it, waits for it to end and saves as ever; the output
// is as it was.
TEST_F(RunUnderWayTest, ClosingCancelsTheRun) {
    QSignalSpy unloads(&window, &frmPlaitrex::Unload);
    StartHeld();
    window.close();
    EXPECT_FALSE(window.Runs().Running());
    EXPECT_EQ(unloads.count(), 1);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "the user's own\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_FALSE(QApplication::overrideCursor());
}

// A cancelled join says so on the status line, where a screen reader hears it, until the next
// run; the button keeps its caption, its Alt key and its tooltip, and joins again.
TEST_F(RunUnderWayTest, ACancelIsSaid) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Shown anew with its text, as a screen reader hears a notification: each showing counted. (Qt
    // sends its accessibility events only to a running screen reader's bridge, which the
    // offscreen platform has none of.)
    // The button has the focus back first: a screen reader speaking it would cut the cancel short.
    struct Shows : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show) seen << "shown";
            if (event->type() == QEvent::FocusIn) seen << "focus";
            return false;
        }
        QStringList seen;
    } shows;
    window.lblStatus->installEventFilter(&shows);
    window.cmdStartPlaitrex->installEventFilter(&shows);
    window.Runs().SetFeedbackDelay(0);
    StartHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.cmdStartPlaitrex->text() == "Cancel"; }));
    window.cmdStartPlaitrex->click();
    Release();
    WaitForTheRun();
    const QString said = "Join cancelled: the file was left as it was";
    EXPECT_EQ(window.cmdStartPlaitrex->text(), "&Join Lines");
    EXPECT_EQ(window.cmdStartPlaitrex->toolTip(), QString(kJoinButtonTip));
    EXPECT_TRUE(window.lblStatus->isVisible());
    EXPECT_EQ(shows.seen, QStringList({"focus", "shown"}));
    EXPECT_EQ(window.lblStatus->accessibleName(), said);
    EXPECT_EQ(window.lblStatus->toolTip(), said);
    EXPECT_EQ(window.lblStatus->text(), said);  // drawn narrower until it fits, not cut
    const QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window.lblStatus);
    EXPECT_EQ(status->role(), QAccessible::Notification);
    EXPECT_EQ(status->text(QAccessible::Name), said);
    // Alt+J joins again, and what the status line said is past.
    window.Runs().SetGate({});
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy clicks(window.cmdStartPlaitrex, &QAbstractButton::clicked);
    QTest::keyClick(&window, Qt::Key_J, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 1; }));  // an animated click
    WaitForTheRun();
    EXPECT_EQ(window.cmdStartPlaitrex->text(), "&Join Again");
    EXPECT_TRUE(window.lblStatus->isHidden());
    EXPECT_EQ(ReadFile(dir / "out.txt").rfind("the user's own", 0), std::string::npos);
}

// The bar shows a load's progress once its first piece is read: the load is held at the report
// after it (a report goes out after the gate lets it), and the bar already shows more than 0.
TEST_F(InteractiveTest, TheBarMovesOnceTheFirstPieceIsRead) {
    const QString path = File("big.txt", std::string(4u << 20, 'x'));
    std::atomic<int> reports{0};
    std::atomic<bool> release{false};
    // One report while the memory is prepared, one before the first read, one after it: the
    // fourth is held.
    window.Runs().SetGate([&](CancelFlag cancel) {
        if (++reports < 4) return;
        while (!release && !cancel->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    window.Runs().SetFeedbackDelay(0);
    dialog.choices.push_back(path);
    window.cmdInputFile_Click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pbTranSpace->value() > 0; }, 10000))
        << window.pbTranSpace->value();
    EXPECT_EQ(reports.load(), 4);  // still held after its first piece
    EXPECT_FALSE(window.pbTranSpace->isHidden());
    release = true;
    WaitForTheRun();
}

// A change of an option or of the output path makes what the status line said past.
TEST_F(RunUnderWayTest, AChangeEndsTheStatus) {
    window.Runs().SetFeedbackDelay(0);
    const std::vector<std::function<void()>> changes{
        [&] { window.chkAppendFile->SetValue(1); },
        [&] { window.txtOutputFileName->setText(Path("other.txt")); },
        [&] { window.txtMultiLines->setText("3"); },
        [&] { window.mnuOptionsQuote->trigger(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        held = released = false;
        StartHeld();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.cmdStartPlaitrex->text() == "Cancel"; }));
        window.cmdStartPlaitrex->click();
        Release();
        WaitForTheRun();
        ASSERT_FALSE(window.lblStatus->isHidden()) << i;
        changes[i]();
        EXPECT_TRUE(window.lblStatus->isHidden()) << i;
    }
}

// A join into a FIFO whose reader takes nothing waits for room with an eye on Cancel: the
// window answers, Cancel ends the run (the FIFO keeps what it was sent), and so does closing
// the window. Nothing but the FIFO is touched.
TEST_F(JoinCommandTest, AJoinIntoAReaderThatTakesNothingCanBeCancelled) {
    std::string text;
    while (text.size() < (4u << 20)) text += "a line of text\r\n";
    Load(File("list.txt", text));
    window.Runs().SetFeedbackDelay(0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const bool byClose : {false, true}) {
        const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);  // reads nothing
        window.txtOutputFileName->setText(Path("fifo"));
        window.cmdStartPlaitrex->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.cmdStartPlaitrex->text() == "Cancel"; }));
        QTest::qWait(100);  // the writes are stuck on a full FIFO by now
        ASSERT_TRUE(window.Runs().Running());
        if (byClose) {
            window.close();
            EXPECT_FALSE(window.Runs().Running());
        } else {
            window.cmdStartPlaitrex->click();
            WaitForTheRun();
            EXPECT_EQ(window.cmdStartPlaitrex->text(), "&Join Lines");
            EXPECT_EQ(window.lblStatus->accessibleName(), "Join cancelled: the file is incomplete");
        }
        ::close(reader);
    }
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_EQ(ReadFile(dir / "list.txt"), text);
}

// A reader that quits during the join makes the write fail as any failed write does: an Output
// Error with the system's words, the window still there to be used and closed as ever.
TEST_F(JoinCommandTest, AReaderThatQuitsIsAnOutputError) {
    std::string text;
    while (text.size() < (4u << 20)) text += "a line of text\r\n";
    Load(File("list.txt", text));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::thread reader([&] {
        const int fd = ::open((dir / "fifo").c_str(), O_RDONLY);
        char some[100];
        EXPECT_GT(::read(fd, some, sizeof some), 0);
        ::close(fd);
    });
    window.txtOutputFileName->setText(Path("fifo"));
    QTest::qWait(50);  // the reader is there to be found
    Join();
    reader.join();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, "Output Error");
    EXPECT_EQ(platform.messages[0].text,
              "Broken pipe\r\n" + Path("fifo") + "\r\n(the file is incomplete)");
    EXPECT_TRUE(window.cmdStartPlaitrex->isEnabled());
    QSignalSpy unloads(&window, &frmPlaitrex::Unload);
    window.close();
    EXPECT_EQ(unloads.count(), 1);
}

// A run for the controller's own tests: its work waits until released or cancelled, and what
// is applied, and whether the work saw a cancel, goes into a log.
struct LoggedRun : RunController::Run {
    LoggedRun(RunController::State kind, std::string name, std::vector<std::string>& log,
              std::atomic<bool>& release)
        : kind(kind), name(std::move(name)), log(log), release(release) {}
    RunController::State Kind() const override { return kind; }
    void Work(RunController::Worker& runs) override {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!release && !runs.Flag()->load() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        cancelled = runs.Flag()->load();
    }
    void Apply() override { log.push_back(name + (cancelled ? " cancelled" : "")); }

    RunController::State kind;
    std::string name;
    std::vector<std::string>& log;
    std::atomic<bool>& release;
    bool cancelled = false;
};

// What a new request does to the run under way: a load or a join is refused while another
// runs, a preview asked for meanwhile waits for its end (the last one asked for only), a load
// or a join stops a preview (never applied) and starts after it. After a cancel, the next run
// runs to its end: a cancel does not stick.
TEST(RunController, DecidesWhatANewRequestDoes) {
    using State = RunController::State;
    RunController runs;
    std::vector<std::string> log;
    std::atomic<bool> release{false};
    const auto run = [&](State kind, const std::string& name) {
        return std::make_shared<LoggedRun>(kind, name, log, release);
    };
    const auto waitForAll = [&] {
        ASSERT_TRUE(Within([&] { return !runs.Running(); })) << "a run never ended";
    };
    EXPECT_TRUE(runs.Start(run(State::Joining, "join")));
    EXPECT_EQ(runs.Current(), State::Joining);
    EXPECT_FALSE(runs.Start(run(State::Loading, "load")));
    EXPECT_FALSE(runs.Start(run(State::Joining, "second join")));
    EXPECT_TRUE(runs.Start(run(State::Previewing, "older preview")));
    EXPECT_TRUE(runs.Start(run(State::Previewing, "preview")));
    EXPECT_EQ(runs.Current(), State::Joining);
    release = true;
    waitForAll();
    EXPECT_EQ(log, (std::vector<std::string>{"join", "preview"}));

    log.clear();
    release = false;
    EXPECT_TRUE(runs.Start(run(State::Previewing, "preview")));
    EXPECT_FALSE(runs.Busy());
    EXPECT_TRUE(runs.Start(run(State::Loading, "load")));
    EXPECT_TRUE(runs.Busy());
    EXPECT_FALSE(runs.Start(run(State::Joining, "join")));
    ASSERT_TRUE(Within([&] { return runs.Current() == State::Loading; }));
    runs.Cancel();
    EXPECT_EQ(runs.Current(), State::Cancelling);
    waitForAll();
    EXPECT_EQ(log, (std::vector<std::string>{"load cancelled"}));
    EXPECT_EQ(runs.Current(), State::Idle);

    log.clear();
    release = true;
    EXPECT_TRUE(runs.Start(run(State::Joining, "join")));
    waitForAll();
    EXPECT_EQ(log, (std::vector<std::string>{"join"}));
}

// The end of a run that was stopped (the window closing) is never taken for the end of a run
// started after it.
TEST(RunController, AStoppedRunsEndIsNotTakenForTheNext) {
    using State = RunController::State;
    RunController runs;
    std::vector<std::string> log;
    std::atomic<bool> release{true};
    runs.Start(std::make_shared<LoggedRun>(State::Joining, "stopped", log, release));
    runs.Stop();
    std::atomic<bool> held{false};
    runs.Start(std::make_shared<LoggedRun>(State::Joining, "next", log, held));
    QCoreApplication::processEvents();  // the stopped run's end arrives here
    EXPECT_TRUE(runs.Running());
    EXPECT_TRUE(log.empty());
    held = true;
    while (runs.Running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(log, (std::vector<std::string>{"next"}));
}

TEST_F(JoinCommandTest, AppendingKeepsTheOldBytes) {
    Load(File("list.txt", kAbc));
    WriteFile(dir / "listMerge2.txt", std::string("old\0\xFF no line end", 17));
    window.chkAppendFile->SetValue(1);
    Join();
    EXPECT_EQ(ReadFile(dir / "listMerge2.txt"),
              std::string("old\0\xFF no line end", 17) + "a b\r\nc \r\n");
}

}  // namespace
}  // namespace plaitrex
