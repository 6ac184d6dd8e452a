// The Options menu: what stands between the merged lines, and CSV quoting.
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

void frmPlaitrex::SetRecords(RecordRule records, const QString& recordStart) {
    records_ = records;
    recordStart_ = recordStart;
    const std::array<QAction*, 3> items = {mnuRecordsLines, mnuRecordsBlank, mnuRecordsStart};
    items[static_cast<std::size_t>(records)]->setChecked(true);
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

// Without a separator there are no fields to tell apart, so no quoting to choose.
void frmPlaitrex::chkSpacePad_Click() {
    mnuOptionsQuote->setEnabled(chkSpacePad->Value() != 0);
    RebuildPreview();
}

}  // namespace plaitrex
