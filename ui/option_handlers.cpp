// The small handlers that keep the option fields consistent, and the preview refresh.
#include <QFile>
#include <QStringDecoder>
#include <stdexcept>

#include "engine/input_text.h"
#include "engine/preview.h"
#include "ui/main_window.h"
#include "ui/pointer_shape.h"

namespace plaitrex {
namespace {

// A list entry always stays one row and shows every byte: valid UTF-8 as such, anything else
// one character a byte, control characters as their visible symbols, and whatever a row would
// break at (NEXT LINE, LINE SEPARATOR, PARAGRAPH SEPARATOR) as the symbol for a new line.
QString DisplayText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes));
    if (utf8.hasError())
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    for (QChar& c : text) {
        if (c.unicode() < 0x20) {
            c = QChar(0x2400 + c.unicode());
        } else if (c.unicode() == 0x7F) {
            c = QChar(0x2421);
        } else if (c.unicode() == 0x85 || c.category() == QChar::Separator_Line ||
                   c.category() == QChar::Separator_Paragraph) {
            c = QChar(0x2424);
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
    options.TranChar = txtTranChar->text().toLatin1().toStdString();  // one byte a character
    options.UnixLF = chkUnixLF->Value() == 1;  // grayed, restored from the store, acts as clear
    options.OutputFileName = QFile::encodeName(txtOutputFileName->text()).toStdString();
    return options;
}

void frmPlaitrex::RefreshPreview() {
    if (PreviewBusy || InputLength < 1) return;
    // Both fields are read before anything changes: one outside 16 bits leaves all as it was.
    JoinOptions options = ReadJoinOptions();
    PreviewBusy = true;
    // Cleared however the rebuild ends, or every later rebuild would be skipped.
    struct ClearWhenDone {
        bool& busy;
        ~ClearWhenDone() { busy = false; }
    } const clearWhenDone{PreviewBusy};
    const PointerShape pointer(Qt::BusyCursor);
    if (options.MultiLines < 1) {
        txtMultiLines->setText("1");
        options.MultiLines = 1;
    }
    if (options.MinWidth < 1) {
        txtMinWidth->setText("1");  // its change notification finds PreviewBusy set
        options.MinWidth = 1;
    }
    previewCount_ = txtMultiLines->text();
    lstInputText->clear();
    lstOutputText->clear();
    const PreviewLines preview = BuildPreview(LoadedText(InputText, InputLength), options);
    for (const std::string& line : preview.InputLines) lstInputText->addItem(DisplayText(line));
    for (const std::string& line : preview.OutputLines) lstOutputText->addItem(DisplayText(line));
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
    if (shown) chkTranSpace_Click();
}

void frmPlaitrex::chkTranSpace_Click() {
    const bool shown = chkTranSpace->Value() != 1;
    txtTranChar->setVisible(shown);
    lblTranChar->setVisible(shown);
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

// The replacement is one byte of the file: keep the first whole character of whatever was
// typed or pasted, and refuse, keeping what the field held, one outside Latin-1 (an emoji, the
// euro sign), which no single byte could stand for.
void frmPlaitrex::txtTranChar_Change() {
    const QString text = txtTranChar->text();
    if (!text.isEmpty() && text[0].unicode() > 0xFF) {
        txtTranChar->setText(tranCharKept_);
    } else if (text.size() > 1) {
        txtTranChar->setText(text.left(1));
    } else {
        tranCharKept_ = text;
    }
}

}  // namespace plaitrex
