#include "engine/end_signals.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace plaitrex {
namespace {

// As coreutils' sort lists them: every signal whose default ends the process and that a user
// or the system sends to say "stop".
constexpr int kEndSignals[] = {SIGALRM, SIGHUP,  SIGINT,  SIGPIPE,   SIGQUIT,
                               SIGTERM, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU};

// A cancelled join the window went on without may still hold its output while the next runs:
// a few at once is already unusual.
constexpr std::size_t kRecords = 16;

struct Slot {
    std::atomic<bool> live{false};
    UndoRecord record;
    OutputIdentity identity;  // read and written under the mutex only, never by a handler
};

Slot slots[kRecords];
std::mutex holding;  // taking a slot and comparing identities; never the handler's

// The order that keeps a handler and the calls apart: a call raises callsUnderWay and then looks
// at ending; a handler sets ending and then looks at callsUnderWay. Whichever looks second sees
// the other, so either the handler finds no call and undoes at once, or the last call to return
// does it.
std::atomic<int> callsUnderWay{0};
std::atomic<bool> ending{false};
std::atomic<int> endingSignal{0};
std::atomic<bool> undoTaken{false};

// Undoes every output held and ends the program by the signal that asked, once, on whichever
// thread gets here first: a handler (the signal stays blocked until it returns, and is then
// taken by its default) or a thread whose call returned.
void UndoAllAndEnd() {
    if (undoTaken.exchange(true)) return;
    for (const Slot& slot : slots) {
        if (slot.live.load()) slot.record.Undo();
    }
    const int signal = endingSignal.load();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

[[noreturn]] void AwaitTheEnd() {
    for (;;) ::pause();
}

void OnEndSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    endingSignal.compare_exchange_strong(none, signal);
    ending.store(true);
    if (callsUnderWay.load() == 0) UndoAllAndEnd();
    errno = savedErrno;  // a call under way goes on, and acts on the signal when it returns
}

bool Same(const OutputIdentity& a, const OutputIdentity& b) {
    if (a.existed != b.existed) return false;
    return a.existed ? a.device == b.device && a.inode == b.inode : a.path == b.path;
}

}  // namespace

void UndoRecord::Wrote(int fd, ssize_t n) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) at = end + n;
    if (start < 0) start = at - n;
    end = at;
    written += n;
}

bool UndoRecord::OnlyOursAtTheEnd() const {
    struct stat now {};
    return ::fstat(kept, &now) == 0 && now.st_size == end && start == sizeBefore &&
           end - start == written;
}

void UndoRecord::Undo() const {
    if (!append) {
        if (temporary[0] != '\0') ::unlinkat(folder, temporary, 0);
    } else if (written > 0 && OnlyOursAtTheEnd() && ::ftruncate(kept, sizeBefore) != 0) {
        // Nothing more can be done from a signal handler.
    }
}

UndoRecord* HoldUndoRecord(const OutputIdentity& identity, const std::string& name) {
    const std::lock_guard lock(holding);
    Slot* free = nullptr;
    for (Slot& slot : slots) {
        if (!slot.live.load()) {
            if (free == nullptr) free = &slot;
        } else if (Same(slot.identity, identity)) {
            throw std::runtime_error(name +
                                     " is still being written by a cancelled join; try again "
                                     "when it ends");
        }
    }
    if (free == nullptr) {
        throw std::runtime_error(name +
                                 ": too many cancelled joins are still being written; try "
                                 "again when they end");
    }
    free->identity = identity;
    free->record = UndoRecord{};
    free->live.store(true);
    return &free->record;
}

void ReleaseUndoRecord(UndoRecord* record) {
    if (record == nullptr) return;
    for (Slot& slot : slots) {
        if (&slot.record == record) slot.live.store(false);
    }
}

SignalSafeCall::SignalSafeCall() {
    callsUnderWay.fetch_add(1);
    if (!ending.load()) return;
    // A signal is being acted on: this call must not start. The last call out ends the program.
    if (callsUnderWay.fetch_sub(1) == 1) UndoAllAndEnd();
    AwaitTheEnd();
}

SignalSafeCall::~SignalSafeCall() {
    if (callsUnderWay.fetch_sub(1) != 1 || !ending.load()) return;
    UndoAllAndEnd();
    AwaitTheEnd();
}

void UndoOutputsOnEndSignals(bool brokenPipeToo) {
    struct sigaction action {};
    action.sa_handler = &OnEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndSignals) sigaddset(&action.sa_mask, signal);
    const auto atDefault = [](int signal) {
        struct sigaction before {};
        return ::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_DFL;
    };
    for (const int signal : kEndSignals) {
        if ((signal != SIGPIPE || brokenPipeToo) && atDefault(signal)) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    if (atDefault(SIGXFSZ)) std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace plaitrex
