/*
 * Checks what is saved when the window closes and what the next start reads back. The fixture ties
 * the window's Unload to Form_Unload with a store that notes each key, so closing the window runs
 * the save as the program would; other tests call Form_Unload directly with the plain store.
 * Reading back is done with a second window and mostly a fresh store, so that a value must have
 * passed through the settings file to be seen. Odd stored values are planted with Store, and must
 * give defaults without a message box.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <QDir>

#include "app/startup.h"
#include "tests/support/settings_fixture.h"

namespace plaitrex {
namespace {

// Notes the keys in the order they are written and still passes each write on, so that a test can
// check both the order and, through Stored, the values on file.
class RecordingStore : public SettingsStore {
public:
    void WriteSetting(const QString& application, const QString& section, const QString& key,
                      const QString& value) override {
        // Noted before the write is tried, so the list tells what was attempted even if the write
        // fails.
        written.push_back(key);
        SettingsStore::WriteSetting(application, section, key, value);
    }
    QStringList written;
};

class ShutdownTest : public test::SettingsFixture {
protected:
    ShutdownTest() {
        // The connection belongs to the fixture's first window only. A test that replaces window,
        // or makes another, gets no save on close and must call Form_Unload or connect for itself.
        QObject::connect(window.get(), &frmPlaitrex::Unload, [this] {
            ++unloads;
            Form_Unload(*window, recording, platform);
        });
    }

    RecordingStore recording;
    int unloads = 0;
};

// The order counts, since the tests compare whole lists: a new option has to be added here at the
// place where it is written, and the total of 20 in ExitAndTheCloseBoxSaveOnce raised with it.
const QStringList kOptionKeys = {
    "txtMultiLines", "chkSpacePad",  "chkMinWidth", "txtMinWidth",       "chkAppendFile",
    "chkTranTo",     "chkTranSpace", "txtTranChar", "chkUnixLF",         "Separator",
    "QuoteFields",   "Records",      "RecordStart", "EncodingAutomatic", "Encoding"};

TEST_F(ShutdownTest, WritesEveryKeyInOrder) {
    Form_Load(*window, platform, store);
    // Text that is no number is saved as typed; saving does not validate the count.
    window->txtMultiLines->setText("abc");
    window->chkMinWidth->SetValue(2);
    window->chkSpacePad->SetValue(0);
    window->txtMinWidth->setText("");
    window->close();
    EXPECT_EQ(recording.written,
              QStringList({"Top", "Left", "Height", "Width", "Path"}) + kOptionKeys);
    EXPECT_EQ(Stored("txtMultiLines"), "abc");
    EXPECT_EQ(Stored("chkMinWidth"), "2");
    EXPECT_EQ(Stored("chkSpacePad"), "0");
    EXPECT_EQ(Stored("txtMinWidth"), "");
    EXPECT_EQ(Stored("Path"), Path("Documents"));
    EXPECT_EQ(Stored("Top"), "105");
    // At 15 twips a pixel the width becomes 667 pixels, which is 10005 twips.
    EXPECT_EQ(Stored("Width"), "10005");  // 10000 twips is 666.7 pixels: the nearest pixel
}

// The separator and the quoting are kept with the options, a tab and a backslash written so
// that the file stays one line a key; odd stored values give the defaults.
TEST_F(ShutdownTest, TheSeparatorAndTheQuotingAreRemembered) {
    // The backslash is doubled so that a typed backslash followed by a t can be told from a tab:
    // a\b and a tab are stored as a\\b\t and must read back as the same four characters.
    const struct {
        QString chosen, stored;
        bool quote;
    } saved[] = {{",", ",", true},
                 {"\t", "\\t", false},
                 {"a\\b\t", "a\\\\b\\t", true},
                 {"\u2192", "\u2192", false}};
    for (const auto& c : saved) {
        window = std::make_unique<frmPlaitrex>(platform, dialog);
        window->SetSeparator(c.chosen);
        window->mnuOptionsQuote->setChecked(c.quote);
        Form_Unload(*window, store, platform);
        EXPECT_EQ(Stored("Separator"), c.stored);
        EXPECT_EQ(Stored("QuoteFields"), c.quote ? "1" : "0");
        frmPlaitrex next(platform, dialog);
        ReadSettings(next, store, "Plaitrex");
        EXPECT_EQ(next.SeparatorText(), c.chosen) << c.stored.toStdString();
        EXPECT_EQ(next.mnuOptionsQuote->isChecked(), c.quote);
    }
    // An empty separator, one of 33 characters, and no keys at all; "yes" and "2" are not taken as
    // 1, so quoting stays off.
    const struct {
        const char* separator;
        const char* quote;
    } odd[] = {{"", "yes"}, {"123456789012345678901234567890123", "2"}, {nullptr, nullptr}};
    for (const auto& c : odd) {
        // Empties the file first, or the row with null pointers would find the values of the row
        // before instead of missing keys.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Plaitrex", "Plaitrex").clear();
        if (c.separator) Store({{"Separator", c.separator}, {"QuoteFields", c.quote}});
        SettingsStore fresh;
        frmPlaitrex next(platform, dialog);
        ReadSettings(next, fresh, "Plaitrex");
        EXPECT_EQ(next.SeparatorText(), " ") << (c.separator ? c.separator : "missing");
        EXPECT_TRUE(next.mnuSeparatorSpace->isChecked());
        EXPECT_FALSE(next.mnuOptionsQuote->isChecked());
        EXPECT_EQ(next.chkSpacePad->text(), "Space &Pad");
    }
}

// The way records are cut, and the pattern, come back as they were; an odd name, or a pattern
// that does not compile, is every N lines, with nothing shown.
TEST_F(ShutdownTest, TheRecordsAreRemembered) {
    window->SetRecords(RecordRule::Start, "^\\d{4}-");
    Form_Unload(*window, store, platform);
    EXPECT_EQ(Stored("Records"), "Start");
    EXPECT_EQ(Stored("RecordStart"), "^\\d{4}-");
    // Names are matched by case, so "blank" is not Blank. Start needs a usable pattern: "a(" has
    // an unclosed group, and an empty one counts as none, so both fall back to Lines.
    const struct {
        const char* records;
        const char* recordStart;
        RecordRule expected;
    } cases[] = {{"Start", "^\\d{4}-", RecordRule::Start}, {"Blank", "", RecordRule::Blank},
                 {"Lines", "x", RecordRule::Lines},        {"blank", "", RecordRule::Lines},
                 {"Start", "a(", RecordRule::Lines},       {"Start", "", RecordRule::Lines}};
    for (const auto& c : cases) {
        Store({{"Records", c.records}, {"RecordStart", c.recordStart}});
        SettingsStore fresh;
        frmPlaitrex next(platform, dialog);
        ReadSettings(next, fresh, "Plaitrex");
        EXPECT_EQ(next.Records(), c.expected) << c.records << " " << c.recordStart;
        // The count has a meaning only for every N lines, so its field is enabled for that rule
        // alone.
        EXPECT_EQ(next.txtMultiLines->isEnabled(), c.expected == RecordRule::Lines) << c.records;
        EXPECT_TRUE(platform.messages.empty());
    }
}

// The encoding choice comes back as it was: Automatic with its code page, or one encoding; each
// odd value is its default, and a Unicode encoding is no fallback of Automatic.
TEST_F(ShutdownTest, TheEncodingIsRemembered) {
    window->SetEncoding({false, TextEncoding::Named("utf-16le")});
    Form_Unload(*window, store, platform);
    EXPECT_EQ(Stored("EncodingAutomatic"), "0");
    // The name is stored in its standard spelling, not as it was given.
    EXPECT_EQ(Stored("Encoding"), "UTF-16LE");
    const struct {
        const char *automatic, *encoding;
        bool expectedAutomatic;
        // The menu item that must be checked, as a pointer to member so that it can be looked up
        // in each new window. With Automatic on, both Automatic and its fallback page are checked.
        QAction* frmPlaitrex::*item;
    } cases[] = {
        {"1", "windows-1251", true, &frmPlaitrex::mnuEncodingWindows1251},
        {"0", "UTF-16BE", false, &frmPlaitrex::mnuEncodingUtf16BE},
        {"0", "koi8-r", false, &frmPlaitrex::mnuEncodingOther},
        {"1", "UTF-8", true, &frmPlaitrex::mnuEncodingWindows1252},
        {"yes", "ISO-8859-15", true, &frmPlaitrex::mnuEncodingIso885915},
        {"0", "nonsense", false, &frmPlaitrex::mnuEncodingWindows1252},
    };
    for (const auto& c : cases) {
        Store({{"EncodingAutomatic", c.automatic}, {"Encoding", c.encoding}});
        SettingsStore fresh;
        frmPlaitrex next(platform, dialog);
        ReadSettings(next, fresh, "Plaitrex");
        EXPECT_EQ(next.Encoding().automatic, c.expectedAutomatic) << c.encoding;
        EXPECT_EQ(next.mnuEncodingAutomatic->isChecked(), c.expectedAutomatic) << c.encoding;
        EXPECT_TRUE((next.*c.item)->isChecked()) << c.encoding;
    }
    EXPECT_TRUE(platform.messages.empty());
}

// Quote Fields can be chosen only while Space Pad is set, from the start on.
TEST_F(ShutdownTest, QuoteFieldsFollowsTheSpacePadRead) {
    for (const char* spacePad : {"0", "1"}) {
        Store({{"chkSpacePad", spacePad}});
        SettingsStore fresh;
        frmPlaitrex next(platform, dialog);
        ReadSettings(next, fresh, "Plaitrex");
        EXPECT_EQ(next.mnuOptionsQuote->isEnabled(), spacePad[0] == '1') << spacePad;
    }
}

// Text fields come back exactly as they stood, whatever the store's own syntax makes of them.
TEST_F(ShutdownTest, TextFieldsAreStoredAsTheyStand) {
    for (const QString text : {"1,000", "a=b", "@Variant(x)", " spaced ", "\"quoted\"", "Ü;#"}) {
        window->txtMultiLines->setText(text);
        Form_Unload(*window, store, platform);
        SettingsStore fresh;
        // The default "-" differs from every text tried, so a key that was lost cannot pass for
        // one that was kept.
        EXPECT_EQ(fresh.ReadSetting("Plaitrex", "Settings", "txtMultiLines", "-"), text)
            << text.toStdString();
    }
}

TEST_F(ShutdownTest, AMinimizedWindowWritesNoPlacement) {
    // Values planted beforehand show that the old placement survives, not merely that no new one
    // was noted.
    Store({{"Top", "1"}, {"Left", "2"}, {"Height", "3"}, {"Width", "4"}});
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    window->close();
    EXPECT_EQ(recording.written, QStringList({"Path"}) + kOptionKeys);
    EXPECT_EQ(Stored("Top"), "1");
    EXPECT_EQ(Stored("Width"), "4");
}

// Exit and the close box end the program the same way: one save, the window gone.
TEST_F(ShutdownTest, ExitAndTheCloseBoxSaveOnce) {
    window->show();
    window->mnuFileExit->trigger();
    EXPECT_EQ(unloads, 1);
    EXPECT_FALSE(window->isVisible());
    // Five placement and path keys and the 15 options; a second save would make 40.
    EXPECT_EQ(recording.written.size(), 20);

    auto second = std::make_unique<frmPlaitrex>(platform, dialog);
    int secondUnloads = 0;
    QObject::connect(second.get(), &frmPlaitrex::Unload, [&] { ++secondUnloads; });
    second->show();
    second->close();
    EXPECT_EQ(secondUnloads, 1);
    EXPECT_FALSE(second->isVisible());
}

// What one run saves, the next restores.
TEST_F(ShutdownTest, TheNextStartRestoresWhatWasSaved) {
    Form_Load(*window, platform, store);
    QDir().mkpath(Path("work"));
    // The current folder is what gets saved as Path.
    QDir::setCurrent(Path("work"));
    window->SetWindowWidth(12000);
    window->SetWindowHeight(8000);
    window->txtMultiLines->setText("7");
    window->chkAppendFile->SetValue(1);
    window->close();

    frmPlaitrex next(platform, dialog);
    SettingsStore nextStore;
    // Leaves the saved folder, so that the last check passes only if Form_Load enters it again.
    QDir::setCurrent("/");
    Form_Load(next, platform, nextStore);
    EXPECT_EQ(next.WindowWidth(), window->WindowWidth());
    // Compared with the first window rather than with 8000, which is 533.3 pixels and so cannot be
    // held exactly.
    EXPECT_EQ(next.WindowHeight(), window->WindowHeight());
    EXPECT_EQ(next.txtMultiLines->text(), "7");
    EXPECT_EQ(next.chkAppendFile->Value(), 1);
    EXPECT_EQ(QDir::currentPath(), Path("work"));
}

// A store that cannot be written does not keep the program from ending.
TEST_F(ShutdownTest, AStoreThatCannotBeWrittenIsReportedAndTheWindowStillCloses) {
    // A plain file stands where a folder is needed, so creating the settings folder below it fails
    // whatever the user's permissions are.
    test::WriteFile((dir / "blocker").c_str(), "a file where a folder should be");
    // Must come before the close: setPath affects only QSettings objects constructed after it.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Path("blocker/config"));
    window->show();
    testing::internal::CaptureStderr();
    window->close();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(said.find("plaitrex: cannot write the settings"), std::string::npos) << said;
    // One line for the whole save, although many keys are written.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].style, kStyleWarning);
    EXPECT_TRUE(platform.messages[0].text.startsWith(
        "The options could not be saved:\r\ncannot write the settings to " +
        Path("blocker/config")))
        << platform.messages[0].text.toStdString();
    EXPECT_TRUE(platform.messages[0].text.contains(": the folder"))
        << platform.messages[0].text.toStdString();
}

}  // namespace
}  // namespace plaitrex
