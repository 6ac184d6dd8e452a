/*
 * Carries the window's placement, options and menu choices between the window and a store that
 * holds only text. Two tables pair a key with its default and its place in the window, and both
 * the restore at startup and the save at unload walk them, so a new row is read and written alike.
 * On the way in, small converters turn odd text into usable values; on the way out, values are
 * written in a form those converters accept. The menu choices have no table, so their keys must be
 * kept in step by hand in both functions.
 */
#include "app/settings.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/record_pattern.h"
#include "ui/separator_text.h"
#include "version.h"

namespace plaitrex {
namespace {

// The default is text because it passes through the same lookup and conversion as a saved value.
// The member pointers are applied to whichever window is passed in, so the table itself is tied to
// none.
struct PlacementKey {
    const char* key;
    const char* defaultValue;
    double (frmPlaitrex::*get)() const;
    void (frmPlaitrex::*set)(double);
};

// KeepOnAScreen takes its offsets from rows 0 and 1, so Top and Left must stay first and in this
// order.
constexpr PlacementKey kPlacementKeys[] = {
    {"Top", "105", &frmPlaitrex::WindowTop, &frmPlaitrex::SetWindowTop},
    {"Left", "105", &frmPlaitrex::WindowLeft, &frmPlaitrex::SetWindowLeft},
    {"Height", "6000", &frmPlaitrex::WindowHeight, &frmPlaitrex::SetWindowHeight},
    {"Width", "10000", &frmPlaitrex::WindowWidth, &frmPlaitrex::SetWindowWidth},
};

// An option is either a text box, stored as it stands, or a check box, stored as 0, 1 or 2.
struct OptionKey {
    const char* key;
    QString defaultValue;
    // Each row sets exactly one of the two pointers. Both loops test this one and use the box when
    // it is null, so a row with neither would dereference null.
    QLineEdit* frmPlaitrex::*text;
    CheckBox* frmPlaitrex::*box;
};

const OptionKey kOptionKeys[] = {
    {"txtMultiLines", QString::number(kDefaultLinesMerged), &frmPlaitrex::txtMultiLines, nullptr},
    {"chkSpacePad", "1", nullptr, &frmPlaitrex::chkSpacePad},
    {"chkMinWidth", "0", nullptr, &frmPlaitrex::chkMinWidth},
    {"txtMinWidth", QString::number(kDefaultMinWidth), &frmPlaitrex::txtMinWidth, nullptr},
    {"chkAppendFile", "0", nullptr, &frmPlaitrex::chkAppendFile},
    {"chkTranTo", "0", nullptr, &frmPlaitrex::chkTranTo},
    {"chkTranSpace", "0", nullptr, &frmPlaitrex::chkTranSpace},
    {"txtTranChar", kDefaultFillChar, &frmPlaitrex::txtTranChar, nullptr},
    {"chkUnixLF", "0", nullptr, &frmPlaitrex::chkUnixLF},
};

// The Options menu's choices, kept after the controls' options.
constexpr const char* kSeparatorKey = "Separator";
constexpr const char* kQuoteFieldsKey = "QuoteFields";
constexpr const char* kRecordsKey = "Records";
// Read and written whatever the rule is, so a pattern is not lost while records are cut another
// way.
constexpr const char* kRecordStartKey = "RecordStart";
constexpr const char* kEncodingAutomaticKey = "EncodingAutomatic";
constexpr const char* kEncodingKey = "Encoding";

// The way records are cut, by its stored name.
const char* RecordName(RecordRule rule) {
    switch (rule) {
        case RecordRule::Lines:
            return "Lines";
        case RecordRule::Blank:
            return "Blank";
        case RecordRule::Start:
            return "Start";
    }
    return "Lines";
}

// The way records are cut, as stored: an odd name, or a pattern that does not compile, is
// every N lines, with nothing shown.
std::pair<RecordRule, QString> StoredRecords(const QString& name, const QString& pattern) {
    // Lines is not tried here because it is already the result when no name matches.
    for (const RecordRule rule : {RecordRule::Blank, RecordRule::Start}) {
        if (name != RecordName(rule)) continue;
        if (rule == RecordRule::Blank) return {rule, pattern};
        try {
            // Built only to learn whether the pattern compiles. A throw leads to Lines, with the
            // pattern text still handed back.
            RecordPattern(pattern.toUtf8().toStdString());
            return {rule, pattern};
        } catch (const std::invalid_argument&) {
            break;
        }
    }
    return {RecordRule::Lines, pattern};
}

// The encoding choice as stored: each odd value is its default (Automatic on, windows-1252), as
// is a Unicode encoding kept as Automatic's fallback, which only a code page can be.
EncodingChoice StoredEncoding(const QString& automatic, const QString& name) {
    EncodingChoice choice;
    // Only "0" turns it off; an odd value such as "yes" leaves it on.
    choice.automatic = automatic != "0";
    try {
        choice.encoding = TextEncoding::Named(name.toStdString());
    } catch (const std::invalid_argument&) {
        return {choice.automatic, EncodingChoice().encoding};
    }
    // A byte order mark is what tells a Unicode encoding from a code page here. With Automatic
    // off, such an encoding is kept.
    if (choice.automatic && !choice.encoding.ByteOrderMark().empty()) return {};
    return choice;
}

std::optional<double> Number(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

double Placement(const QString& stored, const char* defaultValue) {
    return Number(stored).value_or(QString(defaultValue).toDouble());
}

// Rounds before testing the range: "1.6" becomes 2, while "2.6" becomes 3 and gives the default.
// Text that is no number stands in as -1 and takes the same way out. The range is tested on the
// double because casting a huge one to int is undefined.
int CheckValue(const QString& stored, const QString& defaultValue) {
    const double value = std::nearbyint(Number(stored).value_or(-1));
    if (value < 0 || value > 2) return defaultValue.toInt();
    return static_cast<int>(value);
}

// A placement saved on a screen that is gone since goes to the primary screen, as far from its
// corner as a first start places it.
void KeepOnAScreen(frmPlaitrex& window) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Any overlap is enough, so a window partly off an edge stays where it was left.
        if (screen->geometry().intersects(window.frameGeometry())) return;
    }
    const double firstTop = QString(kPlacementKeys[0].defaultValue).toDouble();
    const double firstLeft = QString(kPlacementKeys[1].defaultValue).toDouble();
    // Moving first lets the getters below report the screen's corner in the setters' own units.
    // Adding the defaults to that also works when the corner is not at 0, 0.
    window.move(QGuiApplication::primaryScreen()->geometry().topLeft());
    window.SetWindowTop(window.WindowTop() + firstTop);
    window.SetWindowLeft(window.WindowLeft() + firstLeft);
}

}  // namespace

void ReadSettings(frmPlaitrex& window, SettingsStore& store, const QString& application) {
    for (const PlacementKey& k : kPlacementKeys) {
        const QString stored =
            store.ReadSetting(application, kSettingsSection, k.key, k.defaultValue);
        (window.*k.set)(Placement(stored, k.defaultValue));
    }
    // Runs after the loop because it tests the whole frame, which needs position and size
    // together.
    KeepOnAScreen(window);
    for (const OptionKey& k : kOptionKeys) {
        const QString stored =
            store.ReadSetting(application, kSettingsSection, k.key, k.defaultValue);
        if (k.text) {
            (window.*k.text)->setText(stored);
        } else {
            (window.*k.box)->SetValue(CheckValue(stored, k.defaultValue));
        }
    }
    const QString separator =
        store.ReadSetting(application, kSettingsSection, kSeparatorKey, kDefaultSeparator);
    // The store holds the escaped form; text that cannot be unescaped becomes a single space.
    window.SetSeparator(UnescapedSeparator(separator).value_or(" "));
    window.mnuOptionsQuote->setChecked(
        store.ReadSetting(application, kSettingsSection, kQuoteFieldsKey, "0") == "1");
    const auto [records, recordStart] =
        StoredRecords(store.ReadSetting(application, kSettingsSection, kRecordsKey, "Lines"),
                      store.ReadSetting(application, kSettingsSection, kRecordStartKey, ""));
    window.SetRecords(records, recordStart);
    window.SetEncoding(StoredEncoding(
        store.ReadSetting(application, kSettingsSection, kEncodingAutomaticKey, "1"),
        store.ReadSetting(application, kSettingsSection, kEncodingKey, kDefaultFallback)));
}

QString ReadRememberedFolder(SettingsStore& store, const QString& application,
                             const QString& documentsFolder) {
    // The folder is returned unchecked; one deleted since fails only when the caller tries to
    // enter it.
    return store.ReadSetting(application, kSettingsSection, "Path", documentsFolder);
}

void Form_Unload(frmPlaitrex& window, SettingsStore& store, Platform& platform) {
    const QString application = version::ProductName;
    // Skipping the writes leaves the placement saved earlier in the store.
    if (!window.isMinimized()) {
        for (const PlacementKey& k : kPlacementKeys) {
            // Seven significant digits are about what a float holds: 6000 is stored as "6000", and
            // 10000.123 as "10000.12".
            const auto value = static_cast<float>((window.*k.get)());
            store.WriteSetting(application, kSettingsSection, k.key,
                               QString::number(value, 'g', 7));
        }
    }
    store.WriteSetting(application, kSettingsSection, "Path", QDir::currentPath());
    for (const OptionKey& k : kOptionKeys) {
        const QString value =
            k.text ? (window.*k.text)->text() : QString::number((window.*k.box)->Value());
        store.WriteSetting(application, kSettingsSection, k.key, value);
    }
    store.WriteSetting(application, kSettingsSection, kSeparatorKey,
                       EscapedSeparator(window.SeparatorText()));
    store.WriteSetting(application, kSettingsSection, kQuoteFieldsKey,
                       window.mnuOptionsQuote->isChecked() ? "1" : "0");
    store.WriteSetting(application, kSettingsSection, kRecordsKey, RecordName(window.Records()));
    store.WriteSetting(application, kSettingsSection, kRecordStartKey, window.RecordStart());
    store.WriteSetting(application, kSettingsSection, kEncodingAutomaticKey,
                       window.Encoding().automatic ? "1" : "0");
    store.WriteSetting(application, kSettingsSection, kEncodingKey,
                       QString::fromStdString(window.Encoding().encoding.Name()));
    // The user's options would vanish without a word: the reason is shown before the end.
    QString error;
    // The writes above only hand values to the store; this call syncs them to disk and learns
    // whether that worked, so it must come last.
    if (!store.Save(application, error)) {
        std::fprintf(stderr, "plaitrex: %s\n", qPrintable(error));
        platform.ShowMessage("The options could not be saved:\r\n" + error, kStyleWarning);
    }
}

}  // namespace plaitrex
