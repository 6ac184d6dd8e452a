// Choosing and loading the input file, and choosing the output path.
#include <QDir>
#include <QFile>

#include "engine/input_text.h"
#include "ui/failure_messages.h"
#include "ui/main_window.h"
#include "ui/pointer_shape.h"
#include "version.h"

namespace plaitrex {

void frmPlaitrex::cmdInputFile_Click() {
    cmdStartPlaitrex->setEnabled(false);
    try {
        dlgWinDialog.CancelError = true;
        dlgWinDialog.Flags = FileDialog::kFileMustExist | FileDialog::kHideReadOnly;
        dlgWinDialog.Filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
        dlgWinDialog.ShowOpen();
    } catch (const DialogCancelled&) {
        return;
    }
    lblInputFileName->setText(dlgWinDialog.FileName);
    ReadInputFile();
}

// Loads the file the label names and prepares the window for a join. A file that cannot be
// read ends the program, as does a path the output name cannot be made from.
void frmPlaitrex::ReadInputFile() {
    PointerShape hourglass(Qt::WaitCursor);
    try {
        if (!LoadInputText(QFile::encodeName(lblInputFileName->text()).toStdString(), InputText,
                           InputLength)) {
            hourglass.Restore();
            platform_.ShowMessage(lblInputFileName->text() + " input file has no data", kStyleOk);
            return;
        }
        const QString name = dlgWinDialog.FileName;
        setWindowTitle(QString(version::ProductName) + " - " + name);
        txtOutputFileName->setText(
            QFile::decodeName(DeriveOutputFileName(QFile::encodeName(name).toStdString(),
                                                   txtMultiLines->text().toStdString())
                                  .c_str()));
        cmdStartPlaitrex->setText("Join Lines");
        cmdStartPlaitrex->setEnabled(true);
        dlgWinDialog.InitDir = QDir::currentPath();
        txtLinesIn->setText("");
        txtLinesOut->setText("");
        txtTotalLinesOut->setText("");
        if (!PreviewBusy) RefreshPreview();
    } catch (const std::exception& failure) {
        hourglass.Restore();
        ShowInputError(platform_, failure, dlgWinDialog.FileName);
        platform_.ExitProcess(kExitFailed);
    }
}

void frmPlaitrex::cmdOutputFile_Click() {
    try {
        dlgWinDialog.FileName = txtOutputFileName->text();
        dlgWinDialog.Flags = FileDialog::kHideReadOnly;
        dlgWinDialog.ShowOpen();
    } catch (const DialogCancelled&) {
        return;
    }
    txtOutputFileName->setText(dlgWinDialog.FileName);
}

}  // namespace plaitrex
