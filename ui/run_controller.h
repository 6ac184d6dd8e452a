// The window's long runs (a load, a translation and join, a records preview), one at a time on a
// thread of their own, so that the window stays alive meanwhile.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/join.h"
#include "engine/run_control.h"

namespace plaitrex {

// Owns the run under way and decides what a new one does to it: a load or a join cancels a
// records preview and starts after it; a preview asked for during a load or a join waits for
// its end (the last one asked for, only); a second load or join is refused.
class RunController : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Loading, Translating, Joining, Previewing, Cancelling };
    Q_ENUM(State)

    class Worker;

    // One kind of run. Work does its work on the worker's thread in bounded pieces, looking at
    // the worker's Flag() between them and telling how far it is through its Report; then
    // Apply takes its result on the window's thread. A preview that a newer request cancelled is
    // never applied. Kind is Loading, Joining or Previewing. A synchronous run (a cheap preview)
    // does its work on the window's thread when nothing else runs.
    class Run {
    public:
        virtual ~Run() = default;
        virtual State Kind() const = 0;
        // On the window's thread as the run starts, which may be well after it was asked for:
        // takes what the work needs; false when there is nothing to do.
        virtual bool Begin() { return true; }
        virtual bool Synchronous() const { return false; }
        virtual void Work(Worker& worker) = 0;
        virtual void Apply() = 0;
        // Instead of Apply, for a run that did not stop within kLetGoAfter of its cancel (a
        // write that the system does not interrupt, to a slow network folder say): the window
        // goes on without it, and its work cleans up on its own when the call returns.
        virtual void LetGo() {}
        // On the window's thread, once the work of a run let go has ended (unless the window
        // was stopped meanwhile): what became of it can be told now.
        virtual void LetGoEnded() {}
    };

    // What one run's work is given: a cancel flag of its own, which stays set for it whatever
    // runs after it, and where it tells how far it is (heard only while it is the run under
    // way). It reaches the controller only while the controller hears it: a run let go, or
    // one still ending after the window is gone, never touches the controller again.
    class Worker {
    public:
        CancelFlag Flag() const { return &cancel_; }
        void Report(State stage, std::int64_t done, std::int64_t total);
        void ReportCounts(const JoinCounters& counters);
        void ReportTotalReset();

    private:
        friend class RunController;
        Worker(RunController& runs, std::function<void(CancelFlag)> gate)
            : runs_(&runs), gate_(std::move(gate)) {}
        // Calls tell(controller) while the controller hears this run's progress.
        template <typename Tell>
        void TellProgress(Tell tell);
        // The work has ended: the controller, if still there, hears it as run number.
        void Ended(int number);
        // Waits up to the given time for the work to end; whether it did.
        bool WaitForEnd(int milliseconds);
        void NoLongerHeard();
        void Forget();  // the controller is going away
        // Whether it has; the gate (a test's) is called only while the controller is there.
        bool Forgotten();

        std::mutex mutex_;
        std::condition_variable ended_;
        RunController* runs_;  // null once the controller forgot this run
        bool heard_ = true;
        bool done_ = false;
        const std::function<void(CancelFlag)> gate_;
        std::atomic<bool> cancel_{false};
        int shownStage_ = -1;  // what Report last sent
        std::int64_t shownStep_ = -1;
    };

    RunController();
    ~RunController() override;  // cancels a run under way and waits for it to end
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // Starts the run, or keeps it for later, as said above; false when it is refused.
    bool Start(std::shared_ptr<Run> run);
    State Current() const { return state_; }
    // A load or a join under way (a preview does not hold the window's files).
    bool Busy() const;
    bool Running() const { return current_ != nullptr; }
    void Cancel();
    // Cancels a run under way and waits for it, applying nothing: the window is going away. A
    // run that does not end within kLetGoAfter, and any run let go before, is left to end on
    // its own, unheard; the process waits for them at its end (WaitForRunsLetGo).
    void Stop();
    // Waits until every run that a controller went on without has ended: at the end of the
    // program, so that nothing of it is cut short.
    static void WaitForRunsLetGo();

    // How long a cancelled run may take to stop before the window goes on without it.
    static constexpr int kLetGoAfter = 500;

    // How long a load or a join lasts before LastedAMoment (the Cancel caption and the bar);
    // below 0, never.
    static constexpr int kFeedbackDelay = 250;
    void SetFeedbackDelay(int milliseconds) { feedbackDelay_ = milliseconds; }
    // Called on the worker's thread at each report, before it is sent, with the cancel flag:
    // where a test holds a run at a chosen piece.
    void SetGate(std::function<void(CancelFlag)> gate) { gate_ = std::move(gate); }

signals:
    // A load or a join began, and (LastedAMoment) has lasted long enough to show it.
    void Began(plaitrex::RunController::State kind);
    void LastedAMoment();
    void Progress(plaitrex::RunController::State stage, qint64 done, qint64 total);
    void Counts(qint64 linesIn, qint64 linesOut);
    void TotalReset();

private:
    // A run the window went on without, still ending.
    struct RunLetGo {
        int number;
        std::thread thread;
        std::shared_ptr<Run> run;
        std::shared_ptr<Worker> worker;
    };

    void Launch(std::shared_ptr<Run> run);
    void Ended(int number);
    void StartNext();
    void LetGo();

    std::thread thread_;
    std::shared_ptr<Worker> worker_;  // the current run's
    std::vector<RunLetGo> letGo_;
    std::function<void(CancelFlag)> gate_;
    State state_ = State::Idle;
    std::shared_ptr<Run> current_;
    bool superseded_ = false;           // the current run is a preview cancelled by a newer one
    std::shared_ptr<Run> nextWork_;     // a load or a join waiting for a preview to stop
    std::shared_ptr<Run> nextPreview_;  // a preview waiting for the run under way
    int number_ = 0;  // the window's thread's own: a run's end counts only while it is the last
    QTimer shown_;
    QTimer letGoTimer_;
    int feedbackDelay_ = kFeedbackDelay;
};

}  // namespace plaitrex
