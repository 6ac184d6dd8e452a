// The small handlers that keep the option fields consistent, and the preview refresh.
#include <QFile>
#include <stdexcept>

#include "engine/characters.h"
#include "engine/input_text.h"
#include "engine/preview.h"
#include "ui/main_window.h"
#include "ui/pointer_shape.h"

namespace plaitrex {
namespace {

// A list entry always stays one row and shows every byte, a character at a time as the join
// counts them: a well-formed UTF-8 sequence as its character, any other byte as the Latin-1
// character of the same code, control characters as their visible symbols, and whatever a row
// would break at (NEXT LINE, LINE SEPARATOR, PARAGRAPH SEPARATOR) as the symbol for a new line.
QString DisplayText(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    const char* const end = bytes.data() + bytes.size();
    for (const char* p = bytes.data(); p < end;) {
        const Character c = CharacterAt(p, end);
        p += c.length;
        const char32_t code = c.code;
        if (!c.sequence && code >= 0x80) {
            text += QChar(QChar::ReplacementCharacter);  // a byte that begins no character
        } else if (code < 0x20) {
            text += QChar(static_cast<char16_t>(0x2400 + code));
        } else if (code == 0x7F) {
            text += QChar(0x2421);
        } else if (code == 0x85 || QChar::category(code) == QChar::Separator_Line ||
                   QChar::category(code) == QChar::Separator_Paragraph) {
            text += QChar(0x2424);
        } else {
            text += QString::fromUcs4(&code, 1);
        }
    }
    return text;
}

}  // namespace

std::int16_t frmPlaitrex::FieldNumber(const QLineEdit* field) const {
    return NamingField(field, [&] { return FieldInteger(field->text().toStdString()); });
}

JoinOptions frmPlaitrex::ReadJoinOptions() const {
    JoinOptions options;
    options.MultiLines = FieldNumber(txtMultiLines);
    options.SpacePad = chkSpacePad->Value() != 0;
    options.MinWidthOn = chkMinWidth->Value() != 0;
    options.MinWidth = FieldNumber(txtMinWidth);
    options.AppendFile = chkAppendFile->Value() != 0;
    options.TranTo = chkTranTo->Value() != 0;
    options.TranSpace = chkTranSpace->Value() != 0;
    options.TranChar = txtTranChar->text().toUtf8().toStdString();
    options.UnixLF = chkUnixLF->Value() == 1;  // grayed, restored from the store, acts as clear
    options.OutputFileName = QFile::encodeName(OutputPath()).toStdString();
    options.Separator = separator_.toUtf8().toStdString();
    options.QuoteFields = mnuOptionsQuote->isChecked();  // the join quotes only with separators
    options.Records = records_;
    options.RecordStart = recordStart_.toUtf8().toStdString();
    return options;
}

// A rebuild of the preview, by the options and on the text as they are when it starts. Every
// N lines, and records ending at a blank line without translation, cost little at any size and
// are built at once on the window's thread (with the index of the text's segments, which
// learns); records that a pattern starts, or whose segments are translated (a line of hundreds
// of megabytes is translated and matched whole), are built on the worker and shown when done.
struct frmPlaitrex::PreviewRun : RunController::Run {
    explicit PreviewRun(frmPlaitrex& window) : window(window) {}
    RunController::State Kind() const override { return RunController::State::Previewing; }
    bool Begin() override {
        if (window.InputLength < 1) return false;
        try {
            options = window.ReadJoinOptions();
        } catch (const std::overflow_error&) {
            return false;  // the rebuild that changed the field has said so
        }
        text = window.InputText;
        length = window.InputLength;
        // The index learns as rows are made: only a build on the window's thread, whose rows
        // are drawn there too, is given it.
        if (Synchronous()) index = window.segments_;
        return true;
    }
    bool Synchronous() const override {
        return options.Records == RecordRule::Lines ||
               (options.Records == RecordRule::Blank && !options.TranTo);
    }
    void Work(RunController::Worker& runs) override {
        try {
            rows = std::make_shared<const PreviewRows>(LoadedText(*text, length), options, index,
                                                       runs.Flag());
        } catch (const RunCancelled&) {
            // a newer rebuild is on its way
        }
    }
    void Apply() override {
        if (rows) window.ShowPreview(rows, text);
    }

    frmPlaitrex& window;
    JoinOptions options;
    std::shared_ptr<const std::string> text;
    std::int64_t length = 0;
    std::shared_ptr<SegmentIndex> index;
    std::shared_ptr<const PreviewRows> rows;
};

void frmPlaitrex::RefreshPreview() {
    if (PreviewBusy || InputLength < 1) return;
    // Both fields are read before anything changes: one outside 16 bits leaves all as it was.
    const JoinOptions options = ReadJoinOptions();
    PreviewBusy = true;
    // Cleared however the rebuild ends, or every later rebuild would be skipped.
    struct ClearWhenDone {
        bool& busy;
        ~ClearWhenDone() { busy = false; }
    } const clearWhenDone{PreviewBusy};
    const PointerShape pointer(Qt::BusyCursor);
    if (options.MultiLines < 1) txtMultiLines->setText("1");
    if (options.MinWidth < 1) txtMinWidth->setText("1");  // its change finds PreviewBusy set
    previewCount_ = txtMultiLines->text();
    runs_.Start(std::make_shared<PreviewRun>(*this));
}

// The lists show the rows, each made when it is drawn; the rows keep the text they read. Where
// the join would fail, a last row says why instead of the rows just stopping.
void frmPlaitrex::ShowPreview(std::shared_ptr<const PreviewRows> rows,
                              std::shared_ptr<const std::string> text) {
    lstInputText->Show(static_cast<int>(rows->InputCount()), [rows, text](int row) {
        return DisplayText(rows->InputRow(static_cast<std::size_t>(row)));
    });
    const QString stopped = QString::fromStdString(rows->Stopped());
    lstOutputText->Show(
        static_cast<int>(rows->OutputCount()),
        [rows, text](int row) {
            return DisplayText(rows->OutputRow(static_cast<std::size_t>(row)));
        },
        stopped.isEmpty() ? QString() : "(" + stopped + ")");
}

// An option change rebuilds the preview; a count or width outside 16 bits is refused with a
// message and changes nothing.
void frmPlaitrex::RebuildPreview() {
    if (PreviewBusy) return;
    try {
        RefreshPreview();
    } catch (const std::overflow_error& e) {
        platform_.ShowMessage(QString::fromStdString(e.what()), kStyleWarning);
    }
}

// A count set by the arrows, or typed and then left (Enter, Tab, a click elsewhere): the
// preview follows, and so does the output path while it is still the one proposed. Typing
// alone rebuilds nothing, so that a count below 1 is not corrected under the user's fingers.
void frmPlaitrex::txtMultiLines_Change() {
    RebuildPreview();
    if (InputLength < 1 || txtOutputFileName->text() != proposedOutputFileName_) return;
    try {
        ProposeOutputFileName(inputFileName_);
    } catch (const std::overflow_error&) {
        // the rebuild has said what is wrong with the count
    }
}

void frmPlaitrex::chkTranTo_Click() {
    const bool shown = chkTranTo->Value() == 1;
    chkTranSpace->setVisible(shown);
    txtTranChar->setVisible(shown);
    lblTranChar->setVisible(shown);
    if (shown) return chkTranSpace_Click();
    RebuildPreview();
}

// The preview shows the segments translated as the join will write them.
void frmPlaitrex::chkTranSpace_Click() {
    const bool shown = chkTranSpace->Value() != 1;
    txtTranChar->setVisible(shown);
    lblTranChar->setVisible(shown);
    RebuildPreview();
}

void frmPlaitrex::chkMinWidth_Click() {
    txtMinWidth->setVisible(chkMinWidth->Value() != 0);
    RebuildPreview();
}

void frmPlaitrex::chkAppendFile_Click() {
    txtTotalLinesOut->setVisible(chkAppendFile->Value() != 0);
    lblTotalLinesOut->setVisible(chkAppendFile->Value() != 0);
    PlaceCountDisplays();
}

// The replacement is one printable character, written in UTF-8: keep the first whole character
// of whatever was typed or pasted (both halves of a surrogate pair), and refuse, keeping what
// the field held, a control character or a combining mark that has nothing to sit on.
void frmPlaitrex::txtTranChar_Change() {
    const QString text = txtTranChar->text();
    if (text.isEmpty()) {
        tranCharKept_ = text;
        return RebuildPreview();
    }
    const char32_t first = text.toUcs4().front();
    const QChar::Category category = QChar::category(first);
    const bool refused = !QChar::isPrint(first) || category == QChar::Mark_NonSpacing ||
                         category == QChar::Mark_SpacingCombining ||
                         category == QChar::Mark_Enclosing;
    const qsizetype length = QChar::requiresSurrogates(first) ? 2 : 1;
    if (refused) {
        txtTranChar->setText(tranCharKept_);
    } else if (text.size() > length) {
        txtTranChar->setText(text.left(length));
    } else {
        tranCharKept_ = text;
        RebuildPreview();
    }
}

}  // namespace plaitrex
