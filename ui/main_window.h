// The one window, frmPlaitrex: its controls and menus, the state the engine works on, and the
// handlers that belong to the window itself.
#pragma once

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/input_text.h"
#include "engine/join.h"
#include "engine/join_options.h"
#include "engine/preview.h"
#include "engine/text_encoding.h"
#include "ui/controls.h"
#include "ui/platform.h"
#include "ui/pointer_shape.h"
#include "ui/preview_list.h"
#include "ui/run_controller.h"
#include "ui/up_down.h"

namespace plaitrex {

// The join button's tooltip, but after a cancel.
constexpr const char* kJoinButtonTip = "Start the MultiLine/Append operation - write output file.";

// The count's tooltip while it counts the lines of a record.
constexpr const char* kMultiLinesTip =
    "Number of multi-lines from input file to merge into 1 line of output file";

class frmPlaitrex : public QMainWindow {
    Q_OBJECT
public:
    frmPlaitrex(Platform& platform, FileDialog& dialog);
    ~frmPlaitrex() override;

    // The window's outer placement (frame, title and menu bar included), in twips.
    double WindowTop() const;
    double WindowLeft() const;
    double WindowWidth() const;
    double WindowHeight() const;
    void SetWindowTop(double twips);
    void SetWindowLeft(double twips);
    void SetWindowWidth(double twips);
    void SetWindowHeight(double twips);

    // The options as the controls hold them. A count or width outside -32768 to 32767 throws
    // std::overflow_error naming the field.
    JoinOptions ReadJoinOptions() const;

    // Reads the file at path whole into InputText and sets chkUnixLF to the line ends it finds
    // there (without a preview rebuild); false for an empty file. Throws as LoadInputText does,
    // and then nothing changes.
    bool LoadInput(const QString& path);

    // Puts the output path proposed for the input path and the count field into
    // txtOutputFileName. Throws std::overflow_error naming the field for a count beyond the
    // range of a number.
    void ProposeOutputFileName(const QString& inputPath);

    // The output field's path, "~/" standing for the home folder.
    QString OutputPath() const;
    // Throws std::runtime_error when the options name no output file (nothing, or only
    // spaces), or name the loaded input file.
    void CheckOutputFile(const JoinOptions& options) const;

    // The whole number a count or width field holds, read as every field is read; outside
    // -32768 to 32767 it throws std::overflow_error naming the field.
    std::int16_t FieldNumber(const QLineEdit* field) const;

    // Keeps the window at its minimum size and no taller than its screen, and stretches the
    // two preview lists and the count displays with it.
    void Form_Resize();
    // Gives each count display the room for its number; called when that room changes.
    void PlaceCountDisplays();

    // Rebuilds the preview lists from the loaded text, first correcting a count or width below
    // 1 to "1". Does nothing while a rebuild runs or with nothing loaded; a count or width
    // outside 16 bits throws std::overflow_error before anything changes. During a load or a
    // join the rebuild waits for its end; records that need matching or translating are
    // built on the worker and shown when done.
    void RefreshPreview();

    void cmdInputFile_Click();
    void OpenInputFile(const QString& path);
    void txtMultiLines_Change();
    void cmdOutputFile_Click();
    void cmdStartPlaitrex_Click();
    void chkTranTo_Click();
    void chkTranSpace_Click();
    void chkMinWidth_Click();
    void chkAppendFile_Click();
    void txtTranChar_Change();
    void chkSpacePad_Click();
    void mnuSeparatorSpace_Click();
    void mnuSeparatorTab_Click();
    void mnuSeparatorComma_Click();
    void mnuSeparatorSemicolon_Click();
    void mnuSeparatorOther_Click();
    void mnuOptionsQuote_Click();
    void mnuRecordsLines_Click();
    void mnuRecordsBlank_Click();
    void mnuRecordsStart_Click();
    void mnuEncodingAutomatic_Click();
    void mnuEncodingOther_Click();

    // What chkSpacePad puts between the merged lines (a tab as a tab), and taking another.
    QString SeparatorText() const;
    void SetSeparator(const QString& separator);
    // How the lines are gathered into records, and the pattern of RecordRule::Start; taking
    // another checks its menu item, and the count is disabled while records have any length.
    RecordRule Records() const { return records_; }
    QString RecordStart() const { return recordStart_; }
    void SetRecords(RecordRule records, const QString& recordStart);
    // How the input is read (Options > Encoding), and taking another: its items are checked,
    // and a file loaded is loaded again by it.
    const EncodingChoice& Encoding() const { return encoding_; }
    void SetEncoding(const EncodingChoice& encoding);
    void mnuHelpHowToUse_Click();
    void mnuHelpAbout_Click();

    // The window's long runs: a load, a join, a records preview.
    RunController& Runs() { return runs_; }

    // State the engine works on. The text is shared, read-only, with a run under way and with
    // the rows the preview shows, which keep it as long as they read it: the window takes
    // another text by taking another pointer, never by changing this one's text while it is
    // shared (the command-line run, which shares it with nothing, translates it in place).
    std::shared_ptr<std::string> InputText = std::make_shared<std::string>();
    std::int64_t InputLength = 0;
    EncodingRead InputEncoding;  // how the text was read, and is written back
    std::int64_t TotalLinesOut = 0;
    bool PreviewBusy = false;

    FileDialog& dlgWinDialog;

    QGroupBox* frmMulti;
    QLineEdit* txtMultiLines;
    UpDown* updUpDownLines;
    CheckBox* chkSpacePad;
    QGroupBox* frmMinWidth;
    CheckBox* chkMinWidth;
    QLineEdit* txtMinWidth;
    QGroupBox* frmTranslate;
    CheckBox* chkTranTo;
    CheckBox* chkTranSpace;
    QLineEdit* txtTranChar;
    QLabel* lblTranChar;
    QProgressBar* pbTranSpace;
    // Under the join button: what became of a run cancelled, until the next load, run or change.
    QLabel* lblStatus;
    QPushButton* cmdStartPlaitrex;
    QPushButton* cmdInputFile;
    CheckBox* chkUnixLF;
    PathLabel* lblInputFileName;
    QLabel* lblInputEncoding;  // after the path, for a text that is not plain UTF-8
    QLabel* lblLinesIn;
    QLineEdit* txtLinesIn;
    RowNumbers* lblInputLineNum;
    PreviewList* lstInputText;
    QPushButton* cmdOutputFile;
    QLineEdit* txtOutputFileName;
    CheckBox* chkAppendFile;
    QLabel* lblLinesOut;
    QLineEdit* txtLinesOut;
    QLabel* lblTotalLinesOut;
    QLineEdit* txtTotalLinesOut;
    RowNumbers* lblOutputLineNum;
    PreviewList* lstOutputText;

    QMenu* mnuFile;
    QAction* mnuFileInput;
    QAction* mnuFileOutput;
    QAction* mnuFileExit;
    QMenu* mnuOptions;
    QMenu* mnuOptionsSeparator;
    QAction* mnuSeparatorSpace;
    QAction* mnuSeparatorTab;
    QAction* mnuSeparatorComma;
    QAction* mnuSeparatorSemicolon;
    QAction* mnuSeparatorOther;
    QAction* mnuOptionsQuote;
    QMenu* mnuOptionsRecords;
    QAction* mnuRecordsLines;
    QAction* mnuRecordsBlank;
    QAction* mnuRecordsStart;
    QMenu* mnuOptionsEncoding;
    QAction* mnuEncodingAutomatic;
    QAction* mnuEncodingUtf8;
    QAction* mnuEncodingUtf16LE;
    QAction* mnuEncodingUtf16BE;
    QAction* mnuEncodingWindows1252;
    QAction* mnuEncodingWindows1250;
    QAction* mnuEncodingWindows1251;
    QAction* mnuEncodingIso885915;
    QAction* mnuEncodingOther;
    QMenu* mnuHelp;
    QAction* mnuHelpHowToUse;
    QAction* mnuHelpAbout;

signals:
    // The window is being closed, in whatever way: the settings are to be saved.
    void Unload();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateMenus();
    void Connect();
    void Place(QWidget* widget, int left, int top, int width, int height);
    void NameForScreenReaders();
    void FitCaptions();
    void FitCheckBoxes();
    void FitTopRow();
    void PlaceJoinButton();
    void FitRowNumbers();
    int PixelsX(double twips) const;
    int PixelsY(double twips) const;
    double TwipsX(int pixels) const;
    double TwipsY(int pixels) const;
    QSize FrameExtra() const;
    void ApplyOuterSizeOnceFramed();
    void RebuildPreview();
    struct PreviewRun;
    void ShowPreview(std::shared_ptr<const PreviewRows> rows,
                     std::shared_ptr<const std::string> text);
    // Whether a load proposes an output name for the file, or keeps the one there.
    enum class OutputName { Proposed, Kept };
    struct LoadRun;
    // Starts loading the file; joinAfter: the join follows a load that gives a text.
    void ReadInputFile(const QString& path, OutputName outputName = OutputName::Proposed,
                       bool joinAfter = false);
    void LoadFinished(LoadRun& run);
    void LoadLetGo(const LoadRun& run);
    void EndLoad(const LoadRun& run);
    void UseLoadedText(const QString& path, std::string text, std::int64_t length,
                       const FileIdentity& identity, LineEndMap lineEnds,
                       const EncodingRead& encoding);
    // Names the encoding the text was read in after its path: nothing for plain UTF-8.
    void ShowInputEncoding();
    // The encoding of an item chosen in Options > Encoding, or named in Other...
    void ChooseEncoding(const TextEncoding& chosen);
    // The encoding items, each with the name of its encoding.
    std::vector<std::pair<QAction*, const char*>> EncodingItems() const;
    QAction* RecordsItem(RecordRule records) const;
    // Whether the loaded text is the file as it is now; when it is not, the file is loaded
    // again and the join follows that load, and the caller does not join.
    bool InputIsCurrent();
    QString OutputFileNameFor(const QString& inputPath) const;
    QStringList DroppedPaths(const QMimeData* data) const;

    // Runs the step; a field it finds out of range is named in the std::overflow_error.
    template <typename Step>
    auto NamingField(const QLineEdit* field, Step step) const {
        try {
            return step();
        } catch (const std::overflow_error& e) {
            const char* name = field == txtMultiLines ? "Multi Lines" : "Minimum Line Width";
            throw std::overflow_error(std::string(name) + ": " + e.what());
        }
    }
    struct JoinRun;
    void JoinLoadedText();
    void StartJoin(const JoinOptions& options);
    void StartRunFeedback();
    void EndRunFeedback();
    void ShowRunUnderWay();
    void RunProgress(RunController::State stage, qint64 done, qint64 total);
    void RunCounts(qint64 linesIn, qint64 linesOut);
    void JoinFinished(JoinRun& run);
    void JoinLetGo(const JoinRun& run);
    void JoinLetGoEnded(const JoinRun& run);
    void EndJoin(const JoinRun& run, std::optional<std::string> cancelled = std::nullopt);
    void ShowCounts(const JoinCounters& counters);
    void SetFileCommandsEnabled(bool enabled);
    void ShowCaption(const QString& caption);
    void ShowCancelled(const std::string& undone);
    void ShowStatus(const QString& status);
    void FitStatus(const QString& status);
    void HideStatus();

    Platform& platform_;
    // The outer size asked for before the window had a frame, to be applied once it has one.
    QSize askedOuterSize_;
    std::map<const QWidget*, QRect> placed_;  // each control as it was placed, in pixels
    int joinButtonLeft_ = 0;                  // where the top row leaves the join button
    // What txtTranChar held last, for a character it refuses.
    QString tranCharKept_ = kDefaultFillChar;
    // The file the text was loaded from, and the output path proposed for it: the proposal
    // follows the count until the user writes another path.
    QString inputFileName_;
    std::optional<FileIdentity> inputIdentity_;
    QString proposedOutputFileName_;
    // The count the preview was last built with, and the segments found in the text: a new
    // text gets a new index, and a preview's rows keep the one of the text they show.
    QString previewCount_;
    std::shared_ptr<SegmentIndex> segments_ = std::make_shared<SegmentIndex>();
    QString separator_ = kDefaultSeparator;
    RecordRule records_ = RecordRule::Lines;
    QString recordStart_;
    EncodingChoice encoding_;
    // The runs, and how a load or a join shows: the Cancel caption and the bar only once it
    // has lasted a moment (runShown_); Esc cancels it.
    RunController runs_;
    bool runShown_ = false;
    // The join let go whose cancel the button tells of, until another caption is shown.
    const JoinRun* letGoShown_ = nullptr;
    QShortcut* escape_;
    std::optional<PointerShape> busyPointer_;
};

}  // namespace plaitrex
