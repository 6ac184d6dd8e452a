// The Options menu: what stands between the merged lines, and CSV quoting.
#include <array>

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

// Without a separator there are no fields to tell apart, so no quoting to choose.
void frmPlaitrex::chkSpacePad_Click() {
    mnuOptionsQuote->setEnabled(chkSpacePad->Value() != 0);
    RebuildPreview();
}

}  // namespace plaitrex
