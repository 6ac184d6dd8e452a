// The window's long runs, on a thread of their own, so that the window stays alive meanwhile.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "engine/join.h"
#include "engine/run_control.h"

namespace plaitrex {

// Runs one job at a time on a thread of its own. The job takes its work in bounded pieces and
// looks at Flag() between them; it tells how far it is through Report and ReportCounts, which
// reach the window as queued signals, a step of a hundredth at a time. Finished is emitted on
// the window's thread once the job has returned and its thread has ended.
class RunWorker : public QObject {
    Q_OBJECT
public:
    enum class Stage { Loading, Translating, Joining };
    Q_ENUM(Stage)

    RunWorker() = default;
    ~RunWorker() override;  // cancels a run under way and waits for it to end
    RunWorker(const RunWorker&) = delete;
    RunWorker& operator=(const RunWorker&) = delete;

    // Starts the job; nothing else may be started until Finished.
    void Start(std::function<void()> job);
    bool Running() const { return thread_.joinable(); }
    void Cancel() { cancel_ = true; }
    // Cancels a run under way and waits for it, without Finished: the window is going away.
    void Stop();
    CancelFlag Flag() const { return &cancel_; }

    // From the job: how far the stage is, done of total.
    void Report(Stage stage, std::int64_t done, std::int64_t total);
    // Called on the worker's thread at each report, before it is sent, with the cancel flag:
    // where a test holds a run at a chosen piece.
    void SetGate(std::function<void(CancelFlag)> gate) { gate_ = std::move(gate); }
    void ReportCounts(const JoinCounters& counters) {
        emit Counts(counters.LinesIn, counters.LinesOut);
    }
    void ReportTotalReset() { emit TotalReset(); }

signals:
    void Progress(plaitrex::RunWorker::Stage stage, qint64 done, qint64 total);
    void Counts(qint64 linesIn, qint64 linesOut);
    void TotalReset();
    void Finished();

private:
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::function<void(CancelFlag)> gate_;
    int runs_ = 0;  // the window's thread's own: a run's end counts only while it is the last
    int shownStage_ = -1;  // the job's own: what Report last sent
    std::int64_t shownStep_ = -1;
};

}  // namespace plaitrex
