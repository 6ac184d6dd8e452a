// Join Lines: the join on the worker's thread, with the window's feedback and Cancel.
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "engine/input_text.h"
#include "engine/join.h"
#include "engine/join_pass.h"
#include "engine/output_target.h"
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

QString StageName(RunController::State stage) {
    switch (stage) {
        case RunController::State::Loading:
            return "Loading";
        case RunController::State::Translating:
            return "Translating";
        case RunController::State::Joining:
            return "Joining";
        default:
            return {};
    }
}

}  // namespace

// A translation and join: its work on the worker, and what it hands back to the window when it
// ends. The text is the window's, shared.
struct frmPlaitrex::JoinRun : RunController::Run {
    JoinRun(frmPlaitrex& window, const JoinOptions& options) : window(window), options(options) {}
    RunController::State Kind() const override { return RunController::State::Joining; }
    void Work(RunController::Worker& runs) override;
    void Apply() override { window.JoinFinished(*this); }
    void LetGo() override { window.JoinLetGo(*this); }
    void LetGoEnded() override { window.JoinLetGoEnded(*this); }

    frmPlaitrex& window;
    const JoinOptions options;
    std::shared_ptr<const std::string> text;  // as loaded
    std::int64_t length = 0;
    EncodingRead encoding;   // how it was read, and is written
    std::string translated;  // when TranTo is set: the text the join read, once translated
    std::int64_t total = 0;
    JoinCounters counters;
    std::exception_ptr failure;
    bool cancelled = false;
    OutputEnding undone;                       // after a cancel: what became of the output
    QString input, output;                     // the paths the run reads and writes
    QString linesIn, linesOut, totalLinesOut;  // the counts shown before, for a cancel
    QString caption;                           // the button's before, for a cancel
};

void frmPlaitrex::cmdStartPlaitrex_Click() {
    if (runs_.Busy()) {  // the button reads Cancel
        runs_.Cancel();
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
        ShowJoinError(platform_, failure, OutputPath());
        cmdStartPlaitrex->setFocus();
        return;
    }
    StartJoin(options);
}

void frmPlaitrex::StartJoin(const JoinOptions& options) {
    auto run = std::make_shared<JoinRun>(*this, options);
    run->text = InputText;
    run->length = InputLength;
    run->encoding = InputEncoding;
    run->total = TotalLinesOut;
    run->input = inputFileName_;
    run->output = OutputPath();
    run->linesIn = txtLinesIn->text();
    run->linesOut = txtLinesOut->text();
    run->totalLinesOut = txtTotalLinesOut->text();
    run->caption = cmdStartPlaitrex->text();
    if (!runs_.Start(run)) return;  // a load or a join is under way already
    HideStatus();
    busyPointer_.emplace(Qt::WaitCursor);
    SetFileCommandsEnabled(false);
    ShowCaption(options.TranTo ? "Translating" : "Joining");
}

void frmPlaitrex::JoinRun::Work(RunController::Worker& runs) {
    try {
        JoinProgress progress;
        progress.Cancel = runs.Flag();
        progress.TotalReset = [&] { runs.ReportTotalReset(); };
        progress.TextTranslated = [&](std::int64_t position) {
            runs.Report(RunController::State::Translating, position, length);
        };
        progress.TextTaken = [&](std::int64_t taken) {
            const auto joined =
                options.TranTo ? static_cast<std::int64_t>(translated.size()) : length;
            runs.Report(RunController::State::Joining, taken, joined);
        };
        progress.LineReady = [&](const JoinCounters& counters) {
            if (counters.LinesOut % kCountsShownEvery == 1) runs.ReportCounts(counters);
        };
        try {
            this->counters =
                RunJoin(*text, length, options, total, progress, encoding, &translated);
        } catch (const std::bad_alloc&) {  // the join's own is worded already
            throw NotEnoughMemory("translate", input.toStdString());
        }
    } catch (const RunCancelled& cancel) {
        cancelled = true;
        undone = cancel.Undone();
    } catch (...) {
        failure = std::current_exception();
    }
}

// From the start of a load or a join, Esc cancels it; the bar starts again at 0.
void frmPlaitrex::StartRunFeedback() {
    escape_->setEnabled(true);
    runShown_ = false;
    pbTranSpace->setValue(0);
}

void frmPlaitrex::EndRunFeedback() {
    escape_->setEnabled(false);
    pbTranSpace->hide();
}

// Shown once a run has lasted a moment: a short run shows no Cancel and no bar, which would
// only flicker.
void frmPlaitrex::ShowRunUnderWay() {
    runShown_ = true;
    ShowCaption("Cancel");
    cmdStartPlaitrex->setEnabled(true);
    pbTranSpace->show();
}

void frmPlaitrex::RunProgress(RunController::State stage, qint64 done, qint64 total) {
    const QString name = StageName(stage);
    if (pbTranSpace->toolTip() != name) {
        pbTranSpace->setToolTip(name);
        pbTranSpace->setAccessibleName(name);
    }
    const std::int64_t scale = BarScale(total);
    pbTranSpace->setMaximum(static_cast<int>(total / scale));
    pbTranSpace->setValue(static_cast<int>(done / scale));
    // Until the run shows, the caption names the stage of a join (Translating, Joining).
    if (stage == RunController::State::Loading || runShown_) return;  // runShown_: "Cancel"
    ShowCaption(name);
}

void frmPlaitrex::RunCounts(qint64 linesIn, qint64 linesOut) { ShowCounts({linesIn, linesOut}); }

void frmPlaitrex::JoinFinished(JoinRun& run) {
    EndRunFeedback();
    // A cancel keeps the text as it was loaded, and the counts shown before.
    if (run.cancelled) return EndJoin(run, run.undone.words);
    // A join that ran on keeps its translation.
    if (run.options.TranTo && !run.translated.empty()) {
        InputText = std::make_shared<std::string>(std::move(run.translated));
        InputLength = static_cast<std::int64_t>(InputText->size());
        segments_ = std::make_shared<SegmentIndex>();
    }
    TotalLinesOut = run.total;
    if (run.failure) {
        ShowCaption("&Join Lines");
        busyPointer_.reset();
        try {
            std::rethrow_exception(run.failure);
        } catch (const std::exception& failure) {
            ShowJoinError(platform_, failure, run.output);
        }
    } else {
        ShowCounts(run.counters);
        txtTotalLinesOut->setText(QString::number(TotalLinesOut));
        ShowCaption("&Join Again");
    }
    EndJoin(run);
}

// A cancelled join held in a write the system does not interrupt: the window goes on, showing
// the cancel, while the run puts its output back as it was once that write returns. Only what
// the window itself gave the run is read here.
void frmPlaitrex::JoinLetGo(const JoinRun& run) {
    EndRunFeedback();
    EndJoin(run, "its output is put back as it was once its write returns");
    letGoShown_ = &run;
}

// The join let go has ended: while the status line still tells of its cancel, it says what
// became of the output in the end. A join that reached its commit before it looked at the cancel
// again has replaced the file; every other end leaves it as the message table says.
void frmPlaitrex::JoinLetGoEnded(const JoinRun& run) {
    if (letGoShown_ != &run) return;
    const std::string name = run.output.toStdString();
    OutputEnding undone = run.undone;
    if (run.failure) {
        try {
            std::rethrow_exception(run.failure);
        } catch (const std::exception& failure) {
            undone = WhatBecameOfTheOutput(failure, name);
        }
    } else if (!run.cancelled) {
        ShowCancelled(
            (run.options.AppendFile ? "it had already appended to " : "it had already replaced ") +
            name);
        return;
    }
    // Written in place (a FIFO), or next to what another program appended, nothing was put back.
    ShowCancelled(undone.asBefore ? "its output was put back" : "it ended: " + undone.words);
}

// The window after a join; after a cancel (cancelled: what became of the output), with the
// counts shown before it.
void frmPlaitrex::EndJoin(const JoinRun& run, std::optional<std::string> cancelled) {
    if (cancelled) {
        txtLinesIn->setText(run.linesIn);
        txtLinesOut->setText(run.linesOut);
        txtTotalLinesOut->setText(run.totalLinesOut);
        ShowCaption(run.caption);
    }
    busyPointer_.reset();
    SetFileCommandsEnabled(true);
    // Disabled while it ran, the button lost the focus to the next control: it gets it back, so
    // that the next key goes where it went before.
    cmdStartPlaitrex->setFocus();
    // After the focus: a screen reader speaking the focused button would cut the cancel short.
    if (cancelled) ShowCancelled(*cancelled);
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
// each stage is still seen.
void frmPlaitrex::ShowCaption(const QString& caption) {
    cmdStartPlaitrex->setText(caption);
    cmdStartPlaitrex->repaint();
}

// The status line says that the join was cancelled and what became of the output (a FIFO or a
// terminal written in place keeps what it was sent).
void frmPlaitrex::ShowCancelled(const std::string& undone) {
    ShowStatus("Join cancelled: " +
               QString::fromStdString(undone.empty() ? "the output was left as it was" : undone));
}

// Shown anew with its text, so that a screen reader announces it; its tooltip and its name hold
// the text whole, whatever room the line has.
void frmPlaitrex::ShowStatus(const QString& status) {
    lblStatus->hide();
    lblStatus->setAccessibleName(status);
    lblStatus->setToolTip(status);
    FitStatus(status);
    lblStatus->show();
}

// Until the next load, run or change: then what it said is past. A join let go is no longer
// followed there either.
void frmPlaitrex::HideStatus() {
    letGoShown_ = nullptr;
    lblStatus->hide();
}

}  // namespace plaitrex
