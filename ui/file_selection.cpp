// Choosing and loading the input file, and choosing the output path.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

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

// A file dropped on the window is loaded as if it had been chosen in the input dialog.
void frmPlaitrex::Form_DragDrop(const QString& path) {
    cmdStartPlaitrex->setEnabled(false);
    dlgWinDialog.FileName = path;
    QDir::setCurrent(QFileInfo(path).absolutePath());
    lblInputFileName->setText(path);
    ReadInputFile();
}

// The file a drag brings, when the window can take it: a single local regular file, while no
// join runs. Empty otherwise.
QString frmPlaitrex::DroppedInputFile(const QMimeData* data) const {
    if (!cmdInputFile->isEnabled() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) return {};
    return url.toLocalFile();
}

// Loads the file the label names and prepares the window for a join. A file that cannot be
// read ends the program, as does a path the output name cannot be made from.
void frmPlaitrex::ReadInputFile() {
    PointerShape hourglass(Qt::WaitCursor);
    try {
        if (!LoadInput(lblInputFileName->text())) {
            ShowNoData(platform_, lblInputFileName->text());  // the hourglass goes after the box
            return;
        }
        const QString name = dlgWinDialog.FileName;
        setWindowTitle(QString(version::ProductName) + " - " + name);
        ProposeOutputFileName(name);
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

bool frmPlaitrex::LoadInput(const QString& path) {
    return LoadInputText(QFile::encodeName(path).toStdString(), InputText, InputLength);
}

void frmPlaitrex::ProposeOutputFileName(const QString& inputPath) {
    const std::string proposal = NamingField(txtMultiLines, [&] {
        return DeriveOutputFileName(QFile::encodeName(inputPath).toStdString(),
                                    txtMultiLines->text().toStdString());
    });
    txtOutputFileName->setText(QFile::decodeName(proposal.c_str()));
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
