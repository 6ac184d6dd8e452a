// Choosing and loading the input file, and choosing the output path.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QUrl>
#include <optional>

#include "engine/input_text.h"
#include "engine/output_file.h"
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
    ReadInputFile(dlgWinDialog.FileName);
}

// A file dropped on the window, or named by --open, is loaded as if it had been chosen in the
// input dialog.
void frmPlaitrex::OpenInputFile(const QString& path) {
    cmdStartPlaitrex->setEnabled(false);
    dlgWinDialog.FileName = path;
    QDir::setCurrent(QFileInfo(path).absolutePath());
    ReadInputFile(path);
}

// The file a drag brings, when the window can take it: a single local regular file, while no
// join runs. Empty otherwise.
QString frmPlaitrex::DroppedInputFile(const QMimeData* data) const {
    if (!cmdInputFile->isEnabled() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) return {};
    return url.toLocalFile();
}

// Loads the file and prepares the window for a join. Everything that can fail is done before
// the window changes: a file that cannot be read, or a count or width that cannot be read,
// is reported and leaves the window as it was, the earlier text still ready to join.
bool frmPlaitrex::ReadInputFile(const QString& path, OutputName outputName) {
    PointerShape hourglass(Qt::WaitCursor);
    QString proposal;
    bool loaded = false;
    try {
        proposal = OutputFileNameFor(path);
        ReadJoinOptions();
        loaded = LoadInput(path);
    } catch (const std::exception& failure) {
        hourglass.Restore();
        ShowInputError(platform_, failure, path);
        cmdStartPlaitrex->setEnabled(InputLength > 0);
        return false;
    }
    lblInputFileName->setText(path);
    setWindowTitle(QString(version::ProductName) + " - " + path);
    if (outputName == OutputName::Proposed) {
        txtOutputFileName->setText(proposal);
        proposedOutputFileName_ = proposal;
    }
    if (!loaded) {
        lstInputText->clear();
        lstOutputText->clear();
        ShowNoData(platform_, path);  // the hourglass goes after the box
        return false;
    }
    cmdStartPlaitrex->setText("Join Lines");
    cmdStartPlaitrex->setEnabled(true);
    dlgWinDialog.InitDir = QDir::currentPath();
    txtLinesIn->setText("");
    txtLinesOut->setText("");
    txtTotalLinesOut->setText("");
    if (!PreviewBusy) RefreshPreview();
    return true;
}

// Loaded again, by the load's own rules, when the file is no longer the one loaded: an edit
// since, or another file saved in its place. The output name stays. A translated text of an
// unchanged file stays as it is.
bool frmPlaitrex::InputIsCurrent() {
    if (IdentityOf(QFile::encodeName(inputFileName_).toStdString()) == inputIdentity_) {
        return true;
    }
    cmdStartPlaitrex->setEnabled(false);
    return ReadInputFile(inputFileName_, OutputName::Kept);
}

bool frmPlaitrex::LoadInput(const QString& path) {
    FileIdentity identity;
    if (!LoadInputText(QFile::encodeName(path).toStdString(), InputText, InputLength, &identity)) {
        return false;
    }
    inputFileName_ = path;
    inputIdentity_ = identity;
    // The box follows the text's own line ends; the caller shows the preview that follows.
    if (const std::optional<LineEnds> found = LineEndsFound(LoadedText(InputText, InputLength))) {
        const QSignalBlocker quiet(chkUnixLF);
        chkUnixLF->SetValue(*found == LineEnds::LF ? 1 : 0);
    }
    return true;
}

QString frmPlaitrex::OutputFileNameFor(const QString& inputPath) const {
    const std::string proposal = NamingField(txtMultiLines, [&] {
        return DeriveOutputFileName(QFile::encodeName(inputPath).toStdString(),
                                    txtMultiLines->text().toStdString());
    });
    return QFile::decodeName(proposal.c_str());
}

void frmPlaitrex::ProposeOutputFileName(const QString& inputPath) {
    proposedOutputFileName_ = OutputFileNameFor(inputPath);
    txtOutputFileName->setText(proposedOutputFileName_);
}

// Joining would write over the file the text came from: refused, whatever name it goes by.
void frmPlaitrex::CheckOutputIsNotInput(const JoinOptions& options) const {
    struct stat input {};
    if (::stat(QFile::encodeName(inputFileName_).constData(), &input) == 0) {
        CheckNotTheInput(input, QFile::encodeName(inputFileName_).toStdString(),
                         options.OutputFileName);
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
