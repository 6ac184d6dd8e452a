#include "ui/run_controller.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>

namespace plaitrex {
namespace {

constexpr std::int64_t kSteps = 100;

bool IsPreview(const std::shared_ptr<RunController::Run>& run) {
    return run->Kind() == RunController::State::Previewing;
}

// The threads of runs that every controller went on without when it stopped; never destroyed,
// so that a program that ends without waiting for them is not aborted by their destructors.
std::mutex orphansMutex;
std::vector<std::thread>& Orphans() {
    static auto* orphans = new std::vector<std::thread>;
    return *orphans;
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
        Worker worker(*this, gate_);
        run->Work(worker);
        run->Apply();
        return;
    }
    superseded_ = false;
    state_ = run->Kind();
    current_ = std::move(run);
    worker_ = std::shared_ptr<Worker>(new Worker(*this, gate_));
    const int number = ++number_;
    if (!IsPreview(current_)) {
        emit Began(state_);
        if (feedbackDelay_ >= 0) shown_.start(feedbackDelay_);
    }
    thread_ = std::thread([number, run = current_, worker = worker_] {
        run->Work(*worker);
        worker->Ended(number);
    });
}

void RunController::Ended(int number) {
    if (number != number_) {  // a run let go, or one stopped, whose end no one hears
        const auto letGo =
            std::find_if(letGo_.begin(), letGo_.end(),
                         [number](const RunLetGo& run) { return run.number == number; });
        if (letGo == letGo_.end()) return;
        letGo->thread.join();
        const std::shared_ptr<Run> run = std::move(letGo->run);
        letGo_.erase(letGo);
        run->LetGoEnded();
        return;
    }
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
    worker_->NoLongerHeard();
    letGo_.push_back({number_, std::move(thread_), current_, worker_});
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
        if (worker_->WaitForEnd(kLetGoAfter)) {
            thread_.join();
        } else {
            letGo_.push_back({number_, std::move(thread_), current_, worker_});
        }
        ++number_;
    }
    // Held in a call the system does not interrupt: the window goes away without them.
    const std::lock_guard lock(orphansMutex);
    for (RunLetGo& run : letGo_) {
        run.worker->Forget();
        Orphans().push_back(std::move(run.thread));
    }
    letGo_.clear();
    current_.reset();
    state_ = State::Idle;
}

void RunController::WaitForRunsLetGo() {
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(orphansMutex);
        threads.swap(Orphans());
    }
    for (std::thread& thread : threads) thread.join();
}

template <typename Tell>
void RunController::Worker::TellProgress(Tell tell) {
    const std::lock_guard lock(mutex_);
    if (runs_ != nullptr && heard_) tell(*runs_);
}

void RunController::Worker::Ended(int number) {
    const std::lock_guard lock(mutex_);
    done_ = true;
    ended_.notify_all();
    if (runs_ == nullptr) return;
    // Dropped by Qt, never called, should the controller be gone before it is delivered.
    QMetaObject::invokeMethod(
        runs_, [runs = runs_, number] { runs->Ended(number); }, Qt::QueuedConnection);
}

bool RunController::Worker::WaitForEnd(int milliseconds) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return done_; });
}

void RunController::Worker::NoLongerHeard() {
    const std::lock_guard lock(mutex_);
    heard_ = false;
}

void RunController::Worker::Forget() {
    const std::lock_guard lock(mutex_);
    runs_ = nullptr;
}

bool RunController::Worker::Forgotten() {
    const std::lock_guard lock(mutex_);
    return runs_ == nullptr;
}

void RunController::Worker::Report(State stage, std::int64_t done, std::int64_t total) {
    if (gate_ && !Forgotten()) gate_(&cancel_);
    const std::int64_t step = total > 0 ? done * kSteps / total : 0;
    if (static_cast<int>(stage) == shownStage_ && step == shownStep_) return;
    TellProgress([&](RunController& runs) {
        shownStage_ = static_cast<int>(stage);
        shownStep_ = step;
        emit runs.Progress(stage, done, total);
    });
}

void RunController::Worker::ReportCounts(const JoinCounters& counters) {
    TellProgress(
        [&](RunController& runs) { emit runs.Counts(counters.LinesIn, counters.LinesOut); });
}

void RunController::Worker::ReportTotalReset() {
    TellProgress([](RunController& runs) { emit runs.TotalReset(); });
}

}  // namespace plaitrex
