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
    // Sent from the worker, heard on the window's thread: the stage a join has reached.
    connect(this, &RunController::Progress, this, [this](State stage) {
        if (current_ && state_ != State::Cancelling && !IsPreview(current_)) state_ = stage;
    });
}

RunController::~RunController() { Stop(); }

bool RunController::Busy() const { return (current_ && !IsPreview(current_)) || nextWork_; }

bool RunController::Start(std::shared_ptr<Run> run) {
    if (!IsPreview(run)) {
        if (Busy() || nextWork_) return false;
        if (!current_) {
            Launch(std::move(run));
        } else {  // a preview: it stops, and this starts once it has
            superseded_ = true;
            cancel_ = true;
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
            cancel_ = true;
        }
        nextPreview_ = std::move(run);
    }
    return true;
}

void RunController::Launch(std::shared_ptr<Run> run) {
    if (!run->Begin()) return;
    if (run->Synchronous()) {  // nothing else runs: done at once, on this thread
        run->Work(*this);
        run->Apply();
        return;
    }
    cancel_ = false;
    superseded_ = false;
    shownStage_ = -1;
    shownStep_ = -1;
    state_ = run->Kind();
    current_ = std::move(run);
    const int number = ++number_;
    if (!IsPreview(current_)) {
        emit Began(state_);
        if (feedbackDelay_ >= 0) shown_.start(feedbackDelay_);
    }
    thread_ = std::thread([this, number, run = current_] {
        run->Work(*this);
        QMetaObject::invokeMethod(this, [this, number] { Ended(number); }, Qt::QueuedConnection);
    });
}

void RunController::Ended(int number) {
    if (number != number_) return;  // stopped meanwhile: this end is heard by no one
    thread_.join();
    shown_.stop();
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
    cancel_ = true;
    state_ = State::Cancelling;
}

void RunController::Stop() {
    nextWork_.reset();
    nextPreview_.reset();
    shown_.stop();
    if (!thread_.joinable()) return;
    cancel_ = true;
    thread_.join();
    ++number_;
    current_.reset();
    state_ = State::Idle;
}

void RunController::Report(State stage, std::int64_t done, std::int64_t total) {
    if (gate_) gate_(&cancel_);
    const std::int64_t step = total > 0 ? done * kSteps / total : 0;
    if (static_cast<int>(stage) == shownStage_ && step == shownStep_) return;
    shownStage_ = static_cast<int>(stage);
    shownStep_ = step;
    emit Progress(stage, done, total);
}

}  // namespace plaitrex
