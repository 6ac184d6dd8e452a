// The Options menu: the separator, CSV quoting, how records are cut and the encoding.
#include <array>
#include <optional>
#include <stdexcept>

#include "engine/record_pattern.h"
#include "ui/main_window.h"
#include "ui/separator_text.h"

namespace plaitrex {
namespace {

struct NamedSeparator {
    const char* text;
    const char* name;     // in the Space Pad caption
    const char* article;  // in its tooltip
};

constexpr std::array<NamedSeparator, 4> kNamed = {{
    {" ", "Space", "a Space"},
    {"\t", "Tab", "a Tab"},
    {",", "Comma", "a Comma"},
    {";", "Semicolon", "a Semicolon"},
}};

}  // namespace

QString frmPlaitrex::SeparatorText() const { return separator_; }

// Takes the separator: checks its item in the menu, names it in chkSpacePad's caption and
// tooltip, and rebuilds the preview with it.
void frmPlaitrex::SetSeparator(const QString& separator) {
    separator_ = separator;
    const std::array<QAction*, 4> items = {mnuSeparatorSpace, mnuSeparatorTab, mnuSeparatorComma,
                                           mnuSeparatorSemicolon};
    QString name = "Other", article = "\"" + EscapedSeparator(separator) + "\"";
    mnuSeparatorOther->setChecked(true);
    for (std::size_t i = 0; i < kNamed.size(); ++i) {
        if (separator != kNamed[i].text) continue;
        items[i]->setChecked(true);
        name = kNamed[i].name;
        article = kNamed[i].article;
    }
    chkSpacePad->setText(name + " &Pad");
    chkSpacePad->setToolTip("Insert " + article +
                            " between the multi-line segments of the output line");
    FitCaptions();
    RebuildPreview();
}

void frmPlaitrex::mnuSeparatorSpace_Click() { SetSeparator(" "); }
void frmPlaitrex::mnuSeparatorTab_Click() { SetSeparator("\t"); }
void frmPlaitrex::mnuSeparatorComma_Click() { SetSeparator(","); }
void frmPlaitrex::mnuSeparatorSemicolon_Click() { SetSeparator(";"); }

// Any text of 1 to 32 characters; Cancel or an empty text leaves the separator as it was.
void frmPlaitrex::mnuSeparatorOther_Click() {
    const std::optional<QString> typed = platform_.AskText(
        "Separator",
        "Text to put between the merged lines (\\t for a tab):", EscapedSeparator(separator_));
    const std::optional<QString> separator =
        typed ? UnescapedSeparator(*typed) : std::optional<QString>();
    if (typed && !typed->isEmpty() && !separator) {
        platform_.ShowMessage("A separator has 1 to 32 characters.", kStyleWarning);
    }
    SetSeparator(separator.value_or(separator_));
}

void frmPlaitrex::mnuOptionsQuote_Click() { RebuildPreview(); }

void frmPlaitrex::mnuRecordsLines_Click() { SetRecords(RecordRule::Lines, recordStart_); }
void frmPlaitrex::mnuRecordsBlank_Click() { SetRecords(RecordRule::Blank, recordStart_); }

// Asks for the pattern, holding the current one; OK with one that compiles takes it. One that
// does not is refused with the library's word and where, and the box comes back holding the
// text typed, to be mended; Cancel changes nothing.
void frmPlaitrex::mnuRecordsStart_Click() {
    QString shown = recordStart_;
    while (const std::optional<QString> typed = platform_.AskText(
               "Records", "A line that matches this pattern starts a record:", shown)) {
        try {
            RecordPattern(typed->toUtf8().toStdString());
            return SetRecords(RecordRule::Start, *typed);
        } catch (const std::invalid_argument& failure) {
            platform_.ShowMessage(QString::fromUtf8(failure.what()), kStyleWarning);
            shown = *typed;
        }
    }
    SetRecords(records_, recordStart_);  // the item checked is the way that stands
}

QAction* frmPlaitrex::RecordsItem(RecordRule records) const {
    switch (records) {
        case RecordRule::Lines:
            return mnuRecordsLines;
        case RecordRule::Blank:
            return mnuRecordsBlank;
        case RecordRule::Start:
            return mnuRecordsStart;
    }
    return mnuRecordsLines;
}

void frmPlaitrex::SetRecords(RecordRule records, const QString& recordStart) {
    records_ = records;
    recordStart_ = recordStart;
    RecordsItem(records)->setChecked(true);
    const bool counted = records == RecordRule::Lines;
    txtMultiLines->setEnabled(counted);
    updUpDownLines->setEnabled(counted);
    txtMultiLines->setToolTip(counted ? kMultiLinesTip
                              : records == RecordRule::Blank
                                  ? "Records end at a blank line: Options > Records"
                                  : "Records start at a line like " + recordStart +
                                        ": Options > Records");
    if (InputLength > 0 && txtOutputFileName->text() == proposedOutputFileName_) {
        ProposeOutputFileName(inputFileName_);
    }
    RebuildPreview();
}

std::vector<std::pair<QAction*, const char*>> frmPlaitrex::EncodingItems() const {
    return {{mnuEncodingUtf8, "UTF-8"},
            {mnuEncodingUtf16LE, "UTF-16LE"},
            {mnuEncodingUtf16BE, "UTF-16BE"},
            {mnuEncodingWindows1252, kDefaultFallback},
            {mnuEncodingWindows1250, "windows-1250"},
            {mnuEncodingWindows1251, "windows-1251"},
            {mnuEncodingIso885915, "ISO-8859-15"}};
}

// Automatic on takes the code page chosen as its fallback; a Unicode encoding chosen is none,
// and the fallback is then the default one.
void frmPlaitrex::mnuEncodingAutomatic_Click() {
    const bool automatic = mnuEncodingAutomatic->isChecked();
    SetEncoding({automatic, automatic && !encoding_.encoding.ByteOrderMark().empty()
                                ? EncodingChoice().encoding
                                : encoding_.encoding});
}

// Any name ICU knows; one it does not know is refused with the reason, and the box comes back
// holding the text typed, to be mended; Cancel changes nothing.
void frmPlaitrex::mnuEncodingOther_Click() {
    QString shown = QString::fromStdString(encoding_.encoding.Name());
    while (
        const std::optional<QString> typed = platform_.AskText(
            "Encoding", "The name of the encoding (windows-1253, KOI8-R, Shift_JIS...):", shown)) {
        try {
            return ChooseEncoding(TextEncoding::Named(typed->trimmed().toStdString()));
        } catch (const std::invalid_argument& refused) {
            platform_.ShowMessage(QString::fromStdString(refused.what()), kStyleWarning);
            shown = *typed;
        }
    }
    SetEncoding(encoding_);  // the item checked is the encoding that stands
}

// A Unicode encoding is never a fallback: choosing one turns Automatic off.
void frmPlaitrex::ChooseEncoding(const TextEncoding& chosen) {
    SetEncoding({encoding_.automatic && chosen.ByteOrderMark().empty(), chosen});
}

void frmPlaitrex::SetEncoding(const EncodingChoice& encoding) {
    const bool changed = encoding != encoding_;
    encoding_ = encoding;
    mnuEncodingAutomatic->setChecked(encoding.automatic);
    mnuEncodingOther->setChecked(true);
    for (const auto& [item, name] : EncodingItems()) {
        if (encoding.encoding.Name() == name) item->setChecked(true);
    }
    if (changed && InputLength > 0) ReadInputFile(inputFileName_, OutputName::Kept);
}

// Without a separator there are no fields to tell apart, so no quoting to choose.
void frmPlaitrex::chkSpacePad_Click() {
    mnuOptionsQuote->setEnabled(chkSpacePad->Value() != 0);
    RebuildPreview();
}

}  // namespace plaitrex
