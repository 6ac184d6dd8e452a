// Join Lines: the join with the window's feedback.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/join.h"
#include "engine/translate.h"
#include "ui/failure_messages.h"
#include "ui/main_window.h"
#include "ui/pointer_shape.h"

namespace plaitrex {
namespace {

// Repainting a count for every line would cost more than the join itself: the counts are
// shown every kCountsShownEvery lines, and exactly once the run ends; the bar moves by whole
// hundredths, and shows the last position reported once the translation ends.
constexpr std::int64_t kCountsShownEvery = 1 << 16;
constexpr int kBarSteps = 100;

// A progress bar counts in int: a longer text is counted in larger steps.
std::int64_t BarScale(std::int64_t length) { return length / std::numeric_limits<int>::max() + 1; }

}  // namespace

void frmPlaitrex::cmdStartPlaitrex_Click() {
    if (!InputIsCurrent()) return;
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
    PointerShape hourglass(Qt::WaitCursor);
    SetFileCommandsEnabled(false);
    try {
        CheckOutputIsNotInput(options);
        if (options.TranTo) Translate(FillChar(options));
        ShowCaption("Joining");
        ShowCounts(RunJoin(InputText, InputLength, options, TotalLinesOut, JoinFeedback()));
        txtTotalLinesOut->setText(QString::number(TotalLinesOut));
        ShowCaption("Join Again");
    } catch (const std::exception& failure) {
        pbTranSpace->hide();
        ShowCaption("Join Lines");
        hourglass.Restore();
        ShowOutputError(platform_, failure, txtOutputFileName->text());
    }
    SetFileCommandsEnabled(true);
    // Disabled while it ran, the button lost the focus to the next control: it gets it back, so
    // that the next key goes where it went before.
    cmdStartPlaitrex->setFocus();
}

void frmPlaitrex::Translate(const std::string& fillChar) {
    ShowCaption("Translating");
    const std::int64_t scale = BarScale(InputLength);
    pbTranSpace->setMaximum(static_cast<int>(InputLength / scale));
    pbTranSpace->show();
    pbTranSpace->repaint();
    const std::int64_t step = std::max<std::int64_t>(1, pbTranSpace->maximum() / kBarSteps);
    std::int64_t shown = -step, reported = 0;
    TranslateNonPrinting(InputText, InputLength, fillChar, [&](std::int64_t position) {
        reported = position / scale;
        if (reported - shown < step) return;
        pbTranSpace->setValue(static_cast<int>(reported));
        shown = reported;
    });
    if (reported != shown) pbTranSpace->setValue(static_cast<int>(reported));
    pbTranSpace->hide();
}

JoinProgress frmPlaitrex::JoinFeedback() {
    JoinProgress progress;
    progress.TotalReset = [this] { txtTotalLinesOut->setText(""); };
    progress.LineReady = [this](const JoinCounters& counters) {
        if (counters.LinesOut % kCountsShownEvery == 1) ShowCounts(counters);
    };
    return progress;
}

void frmPlaitrex::ShowCounts(const JoinCounters& counters) {
    txtLinesIn->setText(QString::number(counters.LinesIn));
    txtLinesOut->setText(QString::number(counters.LinesOut));
    txtLinesIn->repaint();
    txtLinesOut->repaint();
}

void frmPlaitrex::SetFileCommandsEnabled(bool enabled) {
    cmdStartPlaitrex->setEnabled(enabled);
    cmdInputFile->setEnabled(enabled);
    cmdOutputFile->setEnabled(enabled);
    mnuFileInput->setEnabled(enabled);
    mnuFileOutput->setEnabled(enabled);
}

// The caption shows at once: the run does not return to the event loop before it ends.
void frmPlaitrex::ShowCaption(const QString& caption) {
    cmdStartPlaitrex->setText(caption);
    cmdStartPlaitrex->repaint();
}

}  // namespace plaitrex
