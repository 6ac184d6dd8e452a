// Choosing and loading the input file, and choosing the output path.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QUrl>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/input_text.h"
#include "engine/output_file.h"
#include "ui/failure_messages.h"
#include "ui/main_window.h"
#include "version.h"

namespace plaitrex {
namespace {

constexpr const char* kLoadCancelled = "Load cancelled: the text shown is the one loaded before";

}  // namespace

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

// The local files and folders a drag brings, when the window can take them (no run is under
// way); nothing for anything else, which is left unaccepted so that the desktop shows the "not
// allowed" pointer.
QStringList frmPlaitrex::DroppedPaths(const QMimeData* data) const {
    QStringList paths;
    if (!cmdInputFile->isEnabled()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) return {};
        paths << url.toLocalFile();
    }
    return paths;
}

// A load: its work on the worker, and what it hands back to the window when it ends. The text
// is read into a string of its own, and the text loaded before stays until the new one is
// complete.
struct frmPlaitrex::LoadRun : RunController::Run {
    explicit LoadRun(frmPlaitrex& window) : window(window) {}
    RunController::State Kind() const override { return RunController::State::Loading; }
    void Work(RunController::Worker& runs) override;
    void Apply() override { window.LoadFinished(*this); }
    void LetGo() override { window.LoadLetGo(*this); }

    frmPlaitrex& window;
    std::string file;  // the path, as the system takes it
    QString path, proposal;
    OutputName outputName;
    bool joinAfter;
    QString caption;  // the join button's, before
    std::string text;
    std::int64_t length = 0;
    FileIdentity identity;
    bool loaded = false;  // a text with data
    LineEndMap lineEnds;
    EncodingChoice encoding;  // as the window chose it when the load began
    EncodingRead read;
    std::exception_ptr failure;
    bool cancelled = false;
};

// Loads the file on the worker's thread and then prepares the window for a join. Everything
// that can fail is done before the window changes: a file that cannot be read, or a count or
// width that cannot be read, is reported and leaves the window as it was, the earlier text
// still ready to join; so does a cancel.
void frmPlaitrex::ReadInputFile(const QString& path, OutputName outputName, bool joinAfter) {
    QString proposal;
    try {
        proposal = OutputFileNameFor(path);
        ReadJoinOptions();
    } catch (const std::exception& failure) {
        ShowInputError(platform_, failure, path);
        cmdStartPlaitrex->setEnabled(InputLength > 0);
        return;
    }
    auto run = std::make_shared<LoadRun>(*this);
    run->file = QFile::encodeName(path).toStdString();
    run->path = path;
    run->proposal = proposal;
    run->outputName = outputName;
    run->joinAfter = joinAfter;
    run->caption = cmdStartPlaitrex->text();
    run->encoding = encoding_;
    if (!runs_.Start(run)) {  // a load or a join is under way already
        cmdStartPlaitrex->setEnabled(InputLength > 0);
        return;
    }
    HideStatus();
    busyPointer_.emplace(Qt::WaitCursor);
    SetFileCommandsEnabled(false);
}

void frmPlaitrex::LoadRun::Work(RunController::Worker& runs) {
    try {
        loaded = LoadInputText(
            file, text, length, &identity,
            [&](std::int64_t done, std::int64_t total) {
                runs.Report(RunController::State::Loading, done, total);
            },
            runs.Flag(), &lineEnds, encoding, &read);
    } catch (const RunCancelled&) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
}

void frmPlaitrex::LoadFinished(LoadRun& run) {
    EndLoad(run);
    if (run.cancelled || run.failure) {
        busyPointer_.reset();
        if (run.cancelled) ShowStatus(kLoadCancelled);
        if (run.failure) {
            try {
                std::rethrow_exception(run.failure);
            } catch (const BrokenText& broken) {
                // Not the text the encoding chosen says: the box says where it was chosen.
                ShowInputError(platform_,
                               run.read.chosen ? BrokenText(std::string(broken.what()) +
                                                            " (chosen in Options > Encoding)")
                                               : broken,
                               run.path);
            } catch (const std::exception& failure) {
                ShowInputError(platform_, failure, run.path);
            }
        }
        return;
    }
    lblInputFileName->SetPath(run.path);
    setWindowTitle(QString(version::ProductName) + " - " + run.path);
    if (run.outputName == OutputName::Proposed) {
        // By the options as they are now: the count or the records may have changed meanwhile.
        try {
            run.proposal = OutputFileNameFor(run.path);
        } catch (const std::overflow_error&) {
            // a count beyond a number's range: the rebuild below says so; the load's stands
        }
        txtOutputFileName->setText(run.proposal);
        proposedOutputFileName_ = run.proposal;
    }
    if (!run.loaded) {
        InputLength = 0;
        InputEncoding = {};
        ShowInputEncoding();
        cmdStartPlaitrex->setEnabled(false);
        lstInputText->clear();
        lstOutputText->clear();
        ShowNoData(platform_, run.path);  // the hourglass goes after the box
        busyPointer_.reset();
        return;
    }
    UseLoadedText(run.path, std::move(run.text), run.length, run.identity, std::move(run.lineEnds),
                  run.read);
    cmdStartPlaitrex->setText("&Join Lines");
    cmdStartPlaitrex->setEnabled(true);
    dlgWinDialog.InitDir = QDir::currentPath();
    txtLinesIn->setText("");
    txtLinesOut->setText("");
    txtTotalLinesOut->setText("");
    if (!PreviewBusy) RebuildPreview();
    busyPointer_.reset();
    // An encoding chosen while the load ran reads the file again, and the join follows that.
    if (run.encoding != encoding_) return ReadInputFile(run.path, OutputName::Kept, run.joinAfter);
    if (run.joinAfter) JoinLoadedText();  // loaded just now: a file still growing is joined
}

// A cancelled load held in a read the system does not interrupt: the window goes on with the
// text loaded before. Only what the window itself gave the run is read here.
void frmPlaitrex::LoadLetGo(const LoadRun& run) {
    EndLoad(run);
    busyPointer_.reset();
    ShowStatus(kLoadCancelled);
}

// The window as it was before the load, the text loaded before still ready to join.
void frmPlaitrex::EndLoad(const LoadRun& run) {
    EndRunFeedback();
    SetFileCommandsEnabled(true);
    cmdStartPlaitrex->setText(run.caption);
    cmdStartPlaitrex->setEnabled(InputLength > 0);
}

// Loaded again, by the load's own rules, when the file is no longer the one loaded: an edit
// since, or another file saved in its place; the join then follows the load. The output name
// stays. A translated text of an unchanged file stays as it is.
bool frmPlaitrex::InputIsCurrent() {
    if (IdentityOf(QFile::encodeName(inputFileName_).toStdString()) == inputIdentity_) {
        return true;
    }
    cmdStartPlaitrex->setEnabled(false);
    ReadInputFile(inputFileName_, OutputName::Kept, true);
    return false;
}

bool frmPlaitrex::LoadInput(const QString& path) {
    std::string text;
    std::int64_t length = 0;
    FileIdentity identity;
    LineEndMap lineEnds;
    EncodingRead read;
    if (!LoadInputText(QFile::encodeName(path).toStdString(), text, length, &identity, {}, nullptr,
                       &lineEnds, encoding_, &read)) {
        InputLength = 0;
        return false;
    }
    UseLoadedText(path, std::move(text), length, identity, std::move(lineEnds), read);
    return true;
}

void frmPlaitrex::UseLoadedText(const QString& path, std::string text, std::int64_t length,
                                const FileIdentity& identity, LineEndMap lineEnds,
                                const EncodingRead& encoding) {
    InputText = std::make_shared<std::string>(std::move(text));
    InputLength = length;
    InputEncoding = encoding;
    ShowInputEncoding();
    inputFileName_ = path;
    inputIdentity_ = identity;
    // The box follows the text's own line ends; the caller shows the preview that follows.
    if (const std::optional<LineEnds> kinds = lineEnds.Kinds()) {
        const QSignalBlocker quiet(chkUnixLF);
        chkUnixLF->SetValue(*kinds == LineEnds::LF ? 1 : 0);
    }
    segments_ = std::make_shared<SegmentIndex>();
    segments_->Reset(LoadedText(*InputText, InputLength), std::move(lineEnds));
}

// Beside the path's right end, which gives it the room; hidden, and the room back, for plain
// UTF-8.
void frmPlaitrex::ShowInputEncoding() {
    const TextEncoding& encoding = InputEncoding.encoding;
    const bool plain = encoding.IsUtf8() && !InputEncoding.marked;
    const QString withMark = encoding.IsUtf8() ? " with BOM" : "";
    const QString name = QString::fromStdString(encoding.Title()) + withMark;
    // As Options > Encoding names it, where it is there.
    QString named = QString::fromStdString(encoding.Title());
    for (const auto& [item, itemName] : EncodingItems()) {
        if (encoding.Name() == itemName) named = item->text().remove('&');
    }
    const QString unmarked = ": it has no byte-order mark and ";
    const QString how = InputEncoding.marked     ? ", as its byte-order mark says"
                        : InputEncoding.fallback ? unmarked + "is not UTF-8"
                        : encoding.IsWide()      ? unmarked + "its units are UTF-16 text"
                                                 : "";
    lblInputEncoding->setText(plain ? QString() : name);
    lblInputEncoding->setToolTip(plain ? QString()
                                       : "The input file is read as " + named + withMark + how +
                                             "; the output is written in it (Options > Encoding)");
    QRect path = placed_.at(lblInputFileName);
    if (!plain) {
        const int width = lblInputEncoding->fontMetrics().horizontalAdvance(name) + PixelsX(120);
        lblInputEncoding->setGeometry(path.right() + 1 - width, path.y(), width, path.height());
        path.setRight(path.right() - width);
    }
    lblInputEncoding->setVisible(!plain);
    lblInputFileName->setGeometry(path);
}

// Records of any length have no count to name the output by: "Merged".
QString frmPlaitrex::OutputFileNameFor(const QString& inputPath) const {
    if (records_ != RecordRule::Lines) {
        return QFile::decodeName(
            OutputFileNameWith(QFile::encodeName(inputPath).toStdString(), "Merged").c_str());
    }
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

// The output path as the user means it: a leading "~/" stands for the home folder, as in a
// shell or a file chooser.
QString frmPlaitrex::OutputPath() const {
    const QString typed = txtOutputFileName->text();
    return typed.startsWith("~/") ? QDir::homePath() + typed.mid(1) : typed;
}

// No name to write to, or the file the text came from, whatever name it goes by: refused.
void frmPlaitrex::CheckOutputFile(const JoinOptions& options) const {
    if (QString::fromStdString(options.OutputFileName).trimmed().isEmpty()) {
        throw std::runtime_error("No output file name");
    }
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
