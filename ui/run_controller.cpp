#include "ui/run_controller.h"

#include <QMetaObject>

namespace plaitrex {
namespace {

constexpr std::int64_t kSteps = 100;

bool IsPreview(const std::shared_ptr<RunController::Run>& run) {
    return run->Kind() == RunController::State::Previewing;
}

}  // namespace

RunController::RunController() {
    shown_.setSingleShot(true);
    connect(&shown_, &QTimer::timeout, this, &RunController::LastedAMoment);
    letGoTimer_.setSingleShot(true);
    connect(&letGoTimer_, &QTimer::timeout, this, &RunController::LetGo);
    // Sent from the worker, heard on the window's thread: the stage a join has reached.
    connect(this, &RunController::Progress, this, [this](State stage) {
        if (current_ && state_ != State::Cancelling && !IsPreview(current_)) state_ = stage;
    });
}

RunController::~RunController() { Stop(); }

bool RunController::Busy() const { return (current_ && !IsPreview(current_)) || nextWork_; }

bool RunController::Start(std::shared_ptr<Run> run) {
    if (!IsPreview(run)) {
        if (Busy()) return false;
        if (!current_) {
            Launch(std::move(run));
        } else {  // a preview: it stops, and this starts once it has
            superseded_ = true;
            worker_->cancel_ = true;
            nextWork_ = std::move(run);
        }
        return true;
    }
    if (!current_) {
        nextPreview_.reset();  // this one is newer
        Launch(std::move(run));
    } else {
        if (IsPreview(current_) && !superseded_) {
            superseded_ = true;
            worker_->cancel_ = true;
        }
        nextPreview_ = std::move(run);
    }
    return true;
}

void RunController::Launch(std::shared_ptr<Run> run) {
    if (!run->Begin()) return;
    if (run->Synchronous()) {  // nothing else runs: done at once, on this thread
        Worker worker(*this);
        run->Work(worker);
        run->Apply();
        return;
    }
    superseded_ = false;
    state_ = run->Kind();
    current_ = std::move(run);
    worker_ = std::shared_ptr<Worker>(new Worker(*this));
    const int number = ++number_;
    if (!IsPreview(current_)) {
        emit Began(state_);
        if (feedbackDelay_ >= 0) shown_.start(feedbackDelay_);
    }
    thread_ = std::thread([this, number, run = current_, worker = worker_] {
        run->Work(*worker);
        QMetaObject::invokeMethod(
            this, [this, number] { Ended(number); }, Qt::QueuedConnection);
    });
}

void RunController::Ended(int number) {
    if (number != number_) return;  // stopped or let go meanwhile: this end is heard by no one
    thread_.join();
    shown_.stop();
    letGoTimer_.stop();
    const std::shared_ptr<Run> run = std::move(current_);
    const bool superseded = superseded_;
    state_ = State::Idle;
    if (!superseded) run->Apply();
    StartNext();
}

void RunController::StartNext() {
    if (current_) return;  // Apply started another
    if (nextWork_) {
        Launch(std::exchange(nextWork_, nullptr));
    } else if (nextPreview_) {
        Launch(std::exchange(nextPreview_, nullptr));
    }
}

void RunController::Cancel() {
    if (!current_) return;
    worker_->cancel_ = true;
    state_ = State::Cancelling;
    if (!letGoTimer_.isActive()) letGoTimer_.start(kLetGoAfter);
}

// The run has not looked at its flag since it was cancelled: it is held in a call the system
// does not interrupt. The window goes on without it; it ends on its own, unheard.
void RunController::LetGo() {
    if (!current_ || !thread_.joinable()) return;
    worker_->heard_ = false;
    letGo_.push_back(std::move(thread_));
    ++number_;
    shown_.stop();
    const std::shared_ptr<Run> run = std::move(current_);
    state_ = State::Idle;
    run->LetGo();
    StartNext();
}

void RunController::Stop() {
    nextWork_.reset();
    nextPreview_.reset();
    shown_.stop();
    letGoTimer_.stop();
    if (thread_.joinable()) {
        worker_->cancel_ = true;
        thread_.join();
        ++number_;
    }
    for (std::thread& thread : letGo_) thread.join();
    letGo_.clear();
    current_.reset();
    state_ = State::Idle;
}

void RunController::Worker::Report(State stage, std::int64_t done, std::int64_t total) {
    if (runs_.gate_) runs_.gate_(&cancel_);
    if (!heard_) return;
    const std::int64_t step = total > 0 ? done * kSteps / total : 0;
    if (static_cast<int>(stage) == shownStage_ && step == shownStep_) return;
    shownStage_ = static_cast<int>(stage);
    shownStep_ = step;
    emit runs_.Progress(stage, done, total);
}

void RunController::Worker::ReportCounts(const JoinCounters& counters) {
    if (heard_) emit runs_.Counts(counters.LinesIn, counters.LinesOut);
}

void RunController::Worker::ReportTotalReset() {
    if (heard_) emit runs_.TotalReset();
}

}  // namespace plaitrex
