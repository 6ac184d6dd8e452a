// Join Lines: the join on the worker's thread, with the window's feedback and Cancel.
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "engine/input_text.h"
#include "engine/join.h"
#include "engine/join_pass.h"
#include "engine/translate.h"
#include "ui/failure_messages.h"
#include "ui/main_window.h"

namespace plaitrex {
namespace {

// Repainting a count for every line would cost more than the join itself: the counts are
// shown every kCountsShownEvery lines while it runs, and exactly once when it ends.
constexpr std::int64_t kCountsShownEvery = 1 << 16;

// A progress bar counts in int: a longer text is counted in larger steps.
std::int64_t BarScale(std::int64_t length) { return length / std::numeric_limits<int>::max() + 1; }

QString StageName(RunWorker::Stage stage) {
    switch (stage) {
        case RunWorker::Stage::Loading:
            return "Loading";
        case RunWorker::Stage::Translating:
            return "Translating";
        case RunWorker::Stage::Joining:
            return "Joining";
    }
    return {};
}

}  // namespace

// What a join hands back to the window when it ends. The text is the window's, shared.
struct frmPlaitrex::JoinRun {
    std::shared_ptr<const std::string> text;  // as loaded
    std::int64_t length = 0;
    std::string translated;  // when TranTo is set: the text the join read
    bool translatedWhole = false;
    std::int64_t total = 0;
    JoinCounters counters;
    std::exception_ptr failure;
    bool cancelled = false;
    std::string undone;                        // after a cancel: what became of the output
    QString input, output;                     // the paths the run reads and writes
    QString linesIn, linesOut, totalLinesOut;  // the counts shown before, for a cancel
};

void frmPlaitrex::cmdStartPlaitrex_Click() {
    if (worker_.Running()) {  // the button reads Cancel
        worker_.Cancel();
        return;
    }
    if (InputIsCurrent()) JoinLoadedText();
}

// The join of the text as loaded, with the options as the controls hold them.
void frmPlaitrex::JoinLoadedText() {
    if (txtMultiLines->text() != previewCount_) txtMultiLines_Change();
    JoinOptions options;
    try {
        options = ReadJoinOptions();
    } catch (const std::overflow_error& e) {
        platform_.ShowMessage(QString::fromStdString(e.what()), kStyleWarning);
        return;
    }
    if (options.MultiLines < 1) {  // as the preview does: a count below 1 would never end
        txtMultiLines->setText("1");
        options.MultiLines = 1;
    }
    try {
        CheckOutputFile(options);
    } catch (const std::exception& failure) {
        ShowOutputError(platform_, failure, OutputPath());
        cmdStartPlaitrex->setFocus();
        return;
    }
    StartJoin(options);
}

void frmPlaitrex::StartJoin(const JoinOptions& options) {
    auto run = std::make_shared<JoinRun>();
    run->text = InputText;
    run->length = InputLength;
    run->total = TotalLinesOut;
    run->input = inputFileName_;
    run->output = OutputPath();
    run->linesIn = txtLinesIn->text();
    run->linesOut = txtLinesOut->text();
    run->totalLinesOut = txtTotalLinesOut->text();
    joinRun_ = run;
    busyPointer_.emplace(Qt::WaitCursor);
    SetFileCommandsEnabled(false);
    ShowCaption(options.TranTo ? "Translating" : "Joining");
    StartRunFeedback();
    const std::string fillChar = FillChar(options);
    worker_.Start([this, run, options, fillChar] {
        try {
            const std::string* text = run->text.get();
            std::int64_t length = run->length;
            if (options.TranTo) {
                try {
                    run->translated = TranslatedText(
                        LoadedText(*run->text, run->length), fillChar,
                        [&](std::int64_t position) {
                            worker_.Report(RunWorker::Stage::Translating, position, length);
                        },
                        worker_.Flag());
                } catch (const std::bad_alloc&) {
                    throw NoMemoryToTranslate(run->input, run->output);
                }
                run->translatedWhole = true;
                text = &run->translated;
                length = static_cast<std::int64_t>(run->translated.size());
            }
            JoinProgress progress;
            progress.Cancel = worker_.Flag();
            progress.TotalReset = [&] { worker_.ReportTotalReset(); };
            progress.TextTaken = [&](std::int64_t taken) {
                worker_.Report(RunWorker::Stage::Joining, taken, length);
            };
            progress.LineReady = [&](const JoinCounters& counters) {
                if (counters.LinesOut % kCountsShownEvery == 1) worker_.ReportCounts(counters);
            };
            run->counters = RunJoin(*text, length, options, run->total, progress);
        } catch (const RunCancelled& cancel) {
            run->cancelled = true;
            run->undone = cancel.Undone();
        } catch (...) {
            run->failure = std::current_exception();
        }
    });
}

// From the start of a run, Esc cancels it; once it has lasted a moment, it shows.
void frmPlaitrex::StartRunFeedback() {
    escape_->setEnabled(true);
    if (runFeedbackDelay_ >= 0) runShown_.start(runFeedbackDelay_);
}

void frmPlaitrex::EndRunFeedback() {
    runShown_.stop();
    escape_->setEnabled(false);
    pbTranSpace->hide();
}

void frmPlaitrex::RunFinished() {
    if (loadRun_) {
        LoadFinished();
    } else {
        JoinFinished();
    }
}

// Shown once a run has lasted a moment: a short run looks as it always did.
void frmPlaitrex::ShowRunUnderWay() {
    ShowCaption("Cancel");
    cmdStartPlaitrex->setEnabled(true);
    pbTranSpace->show();
}

void frmPlaitrex::RunProgress(RunWorker::Stage stage, qint64 done, qint64 total) {
    const QString name = StageName(stage);
    if (pbTranSpace->toolTip() != name) {
        pbTranSpace->setToolTip(name);
        pbTranSpace->setAccessibleName(name);
    }
    const std::int64_t scale = BarScale(total);
    pbTranSpace->setMaximum(static_cast<int>(total / scale));
    pbTranSpace->setValue(static_cast<int>(done / scale));
    // Until the run shows, the caption names the stage of a join, as it always did.
    if (stage == RunWorker::Stage::Loading) return;
    if (!runShown_.isActive() && runFeedbackDelay_ >= 0) return;  // the caption says Cancel
    ShowCaption(name);
}

void frmPlaitrex::RunCounts(qint64 linesIn, qint64 linesOut) { ShowCounts({linesIn, linesOut}); }

void frmPlaitrex::JoinFinished() {
    const std::shared_ptr<JoinRun> run = std::move(joinRun_);
    EndRunFeedback();
    // A cancel keeps the text as it was loaded; a join that ran on keeps its translation.
    if (run->translatedWhole && !run->cancelled) {
        InputText = std::make_shared<std::string>(std::move(run->translated));
        InputLength = static_cast<std::int64_t>(InputText->size());
        segments_.Reset();
    }
    if (run->cancelled) {
        txtLinesIn->setText(run->linesIn);
        txtLinesOut->setText(run->linesOut);
        txtTotalLinesOut->setText(run->totalLinesOut);
        ShowCancelled(run->undone);
    } else {
        TotalLinesOut = run->total;
    }
    if (run->failure) {
        ShowCaption("&Join Lines");
        busyPointer_.reset();
        try {
            std::rethrow_exception(run->failure);
        } catch (const PatternFailure& failure) {
            ShowRecordsError(platform_, failure, run->output);
        } catch (const std::exception& failure) {
            ShowOutputError(platform_, failure, run->output);
        }
    } else if (!run->cancelled) {
        ShowCounts(run->counters);
        txtTotalLinesOut->setText(QString::number(TotalLinesOut));
        ShowCaption("&Join Again");
    }
    busyPointer_.reset();
    SetFileCommandsEnabled(true);
    // Disabled while it ran, the button lost the focus to the next control: it gets it back, so
    // that the next key goes where it went before.
    cmdStartPlaitrex->setFocus();
    if (previewPending_) {
        previewPending_ = false;
        RebuildPreview();
    }
}

void frmPlaitrex::ShowCounts(const JoinCounters& counters) {
    txtLinesIn->setText(QString::number(counters.LinesIn));
    txtLinesOut->setText(QString::number(counters.LinesOut));
}

void frmPlaitrex::SetFileCommandsEnabled(bool enabled) {
    cmdStartPlaitrex->setEnabled(enabled);
    cmdInputFile->setEnabled(enabled);
    cmdOutputFile->setEnabled(enabled);
    mnuFileInput->setEnabled(enabled);
    mnuFileOutput->setEnabled(enabled);
}

// Painted at once: a short run may end before the window paints again, and the caption of
// each stage is still seen. Any caption but the cancel's own takes the button's tooltip back.
void frmPlaitrex::ShowCaption(const QString& caption) {
    cmdStartPlaitrex->setText(caption);
    cmdStartPlaitrex->setToolTip(kJoinButtonTip);
    cmdStartPlaitrex->repaint();
}

// The button says that the join was cancelled, and its tooltip what became of the output (a
// FIFO or a terminal written in place keeps what it was sent), until the next run; it still
// starts a join.
void frmPlaitrex::ShowCancelled(const std::string& undone) {
    ShowCaption("Cancelled");
    cmdStartPlaitrex->setToolTip(
        "The join was cancelled" +
        (undone.empty() ? QString() : " (" + QString::fromStdString(undone) + ")") +
        ". Press to join again.");
}

void frmPlaitrex::SetRunFeedbackDelay(int milliseconds) { runFeedbackDelay_ = milliseconds; }

}  // namespace plaitrex
