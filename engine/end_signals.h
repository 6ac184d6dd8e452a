// What a signal that ends the program does first: it undoes every output still being written
// (a file written anew loses the name of its temporary file, a file appended to is cut back),
// then ends the program by that same signal, so that the parent sees what ended it.
#pragma once

#include <sys/types.h>

#include <climits>
#include <string>

namespace plaitrex {

// What a signal handler undoes of one output: plain data that the handler reads without a
// lock, changed only inside a SignalSafeCall.
struct UndoRecord {
    bool append = false;
    int folder = -1;                    // a file written anew: its folder, and
    char temporary[NAME_MAX + 1] = {};  // the name to remove there ("" for none)
    int kept = -1;                      // a file appended to: a descriptor of its own,
    off_t sizeBefore = 0;               // its length before the run,
    off_t start = -1;                   // where the run's first write began (-1: none yet),
    off_t end = 0;                      // where its last one ended,
    off_t written = 0;                  // and how many bytes its writes took in all

    // Notes a write of n bytes that returned on descriptor fd, an append's.
    void Wrote(int fd, ssize_t n);
    // Whether the file appended to still ends where the run's last write ended, and all that
    // lies after its old length is the run's own: only then may it be cut back.
    bool OnlyOursAtTheEnd() const;
    // What a signal does: the temporary name removed, or the append cut back where it is the
    // run's own. Async-signal-safe.
    void Undo() const;
};

// Which file an output writes: the file that is there, or the path of one not made yet.
struct OutputIdentity {
    bool existed = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
};

// A record in the table the signal handler reads, for the output named name. A file that
// another output of this process still writes (a cancelled join the window went on without)
// is refused with std::runtime_error: "NAME is still being written by a cancelled join; try
// again when it ends"; so is any file while the table is full.
UndoRecord* HoldUndoRecord(const OutputIdentity& identity, const std::string& name);
// Gives the record back; called inside a SignalSafeCall, so that no handler is reading it.
void ReleaseUndoRecord(UndoRecord* record);

// Brackets a call that changes what a signal would undo: a write, a name made or given, a
// record given back. A signal that comes meanwhile is acted on once the call returns, by the
// thread that made it, so that no byte lands after the cut and no name after its removal. Once
// a signal is being acted on, no new call starts: the thread waits for the program's end.
class SignalSafeCall {
public:
    SignalSafeCall();
    ~SignalSafeCall();
    SignalSafeCall(const SignalSafeCall&) = delete;
    SignalSafeCall& operator=(const SignalSafeCall&) = delete;
};

// From now on the signals that end a process (SIGALRM, SIGHUP, SIGINT, SIGPIPE unless
// brokenPipeToo is false, SIGQUIT, SIGTERM, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU) undo every
// output held, then end the program by the signal. Only a signal left at its default is taken:
// one ignored (nohup) stays ignored, one handled (a profiler's) stays handled. SIGXFSZ at its
// default is ignored instead: a write past the file-size limit then fails ("File too large")
// and the run fails as on a full disk.
void UndoOutputsOnEndSignals(bool brokenPipeToo);

}  // namespace plaitrex
