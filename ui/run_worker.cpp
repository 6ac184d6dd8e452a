/*
 * Start runs the job on a new thread, whose end is queued to the window's thread, joined there and
 * told as Finished. Stop joins at once instead, and no Finished follows.
 */
#include "ui/run_worker.h"

#include <QMetaObject>

namespace plaitrex {
namespace {

constexpr std::int64_t kSteps = 100;

}  // namespace

RunWorker::~RunWorker() { Stop(); }

void RunWorker::Start(std::function<void()> job) {
    cancel_ = false;
    shownStage_ = -1;
    shownStep_ = -1;
    const int run = ++runs_;
    thread_ = std::thread([this, run, job = std::move(job)] {
        job();
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                if (run != runs_) return;  // stopped meanwhile: this end is heard by no one
                thread_.join();
                emit Finished();
            },
            Qt::QueuedConnection);
    });
}

void RunWorker::Stop() {
    if (!thread_.joinable()) return;
    cancel_ = true;
    thread_.join();
    // An end already queued carries the old number, so it no longer matches and is dropped.
    ++runs_;
}

void RunWorker::Report(Stage stage, std::int64_t done, std::int64_t total) {
    if (gate_) gate_(&cancel_);
    // Of 200, done 2 and done 3 both give step 1: one signal.
    const std::int64_t step = total > 0 ? done * kSteps / total : 0;
    if (static_cast<int>(stage) == shownStage_ && step == shownStep_) return;
    shownStage_ = static_cast<int>(stage);
    shownStep_ = step;
    emit Progress(stage, done, total);
}

}  // namespace plaitrex
