// Where a join's output goes, and what becomes of that file when the join fails.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <exception>
#include <functional>
#include <string>

#include "engine/end_signals.h"
#include "engine/run_control.h"

namespace plaitrex {

// Whether the path names a descriptor (/dev/stdin, /dev/fd/N, /proc/PID/fd/N, by its links)
// rather than a file: there is no file's name to derive another from.
bool NamesADescriptor(const std::string& path);

// The end of a failed run's message: what became of the output, as the failure says
// (OutputUndone), or else, for a failure that came before the output was touched, "the file
// was left as it was" where there is a file, "no file was made" where there is none; nothing
// for a descriptor.
OutputEnding WhatBecameOfTheOutput(const std::exception& failure, const std::string& path);

// The descriptor a join writes to. A regular file written anew (or appended to when it is not
// there yet) is written into a new temporary file in its own folder, ".NAME.plaitrex-XXXXXX",
// which takes the file's place only when Commit has closed it: until then the file stays as it
// was, and on every other path the temporary file is removed. A symbolic link is followed to
// the file it names, which is replaced in its own folder; the link stays. A replaced file keeps
// its permission bits, and its owner and group where the process may set them.
//
// Written in place are a file appended to (Abandon cuts it back to its length before, through
// a descriptor of its own, so a file renamed meanwhile is the one cut back, and only where the
// file still ends with this run's own bytes), an output that is not a regular file (a FIFO, a
// terminal), a descriptor named by its path (/dev/stdout, /dev/fd/N, /proc/self/fd/N: this
// process's own is written through a copy of it, with its O_APPEND and offset; another's is
// opened without emptying it) or handed over open, and, asked for with inPlace only, a regular
// file in a folder where no temporary file may be made.
//
// Until it is committed or abandoned, a signal that ends the program undoes it first (see
// UndoOutputsOnEndSignals).
class OutputTarget {
public:
    // Opens the output; throws std::system_error (what() naming the path) when it cannot be
    // opened, as opening the file itself would fail: nothing was changed then. Without
    // mayWait, a FIFO that no one reads fails at once (ENXIO) instead of waiting for a reader,
    // and a FIFO or a terminal opened here is left non-blocking: a write that would wait
    // answers EAGAIN, so that the writer can look for a cancel meanwhile.
    // With flush, a file written anew is flushed to the disk before it takes the name, and
    // its folder after (as an editor saves): after a power cut the name shows the old text or
    // the new one, never an empty file. A regular file to be written anew in a folder where no
    // new file can be made is refused (std::runtime_error: "cannot make a new file in FOLDER,
    // so NAME cannot be replaced safely"), unless inPlace asks for it to be emptied and written
    // in place. A file that a cancelled join of this process still writes is refused too.
    OutputTarget(const std::string& path, bool append, bool mayWait = true, bool flush = false,
                 bool inPlace = false);
    // A descriptor that is already open (standard output), under the given name.
    OutputTarget(int fd, const std::string& name);
    ~OutputTarget();  // abandons the output unless it was committed
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    int Descriptor() const { return fd_; }
    // Whether the output is a file appended to that holds text already: a byte-order mark that
    // begins the text joined does not belong in its middle.
    bool AppendsToText() const { return kind_ == Kind::Append && sizeBefore_ > 0; }
    // Whether each write lands at the end of the file, wherever other writers left it (an
    // append, or a descriptor opened so, as a shell's >> opens it).
    bool Appends() const;

    // Writes as write(2) does; to a file appended to, as one SignalSafeCall.
    ssize_t Write(const char* data, std::size_t n);

    // Closes the output and, written through a temporary file, puts that file in place. Throws
    // std::system_error naming the path; the output is then abandoned already. The cancel flag
    // is looked at after the flush and once more just before the file takes its name: set
    // there, the output is abandoned and RunCancelled thrown. Once the file has its name the
    // join is done, and a cancel comes too late.
    void Commit(CancelFlag cancel = nullptr);

    // After a failure: leaves the file as it was before, as far as it can be, and says what
    // became of it: "the file was left as it was", "no file was made", "the file was cut back
    // to its length before" ("the file it appended to (since renamed) was cut back to its
    // length before" where its name leads elsewhere now), "bytes X to Y of NAME are a partial
    // join" (an append that another program appended to meanwhile, left as it is), "the file
    // is incomplete" (written in place), or nothing for a descriptor. Once abandoned (or
    // committed), it does nothing more and says the same again.
    OutputEnding Abandon();

private:
    enum class Kind { Replace, Create, Append, InPlace, Descriptor };

    void Open(const std::string& path, bool append, bool mayWait);
    void OpenAnew(bool existed, const struct stat& before);
    // Takes the record a signal handler undoes, for the file that is there or the path.
    void Hold(bool existed, const struct stat& before);
    // Gives it back; inside a SignalSafeCall: nothing is left for a signal to undo.
    void Release();
    // Gives the file with no name a name; the errno of a failure, ECANCELED for a cancel, or 0.
    int NameUnnamed(CancelFlag cancel);
    // Puts the named temporary file in the target's place; as NameUnnamed.
    int Rename(CancelFlag cancel);
    int MakeTemporary(const std::function<int(const char*)>& make);
    void SetTemporary(const std::string& name);
    OutputEnding CutBack();
    void CommitInPlace();
    void CloseKept();
    void CloseFolder();

    std::string name_;    // as the user gave it, for messages
    std::string target_;  // the file to replace, links followed
    int folder_ = -1;     // of a file written anew: its folder, where entry_ is its name
    std::string entry_;
    std::string temporary_;  // in folder_
    Kind kind_ = Kind::InPlace;
    int fd_ = -1;
    off_t sizeBefore_ = 0;  // of a file appended to
    int kept_ = -1;         // of a file appended to: cut back through it, whatever its name
    bool flush_ = false;
    bool unnamed_ = false;        // written into a file with no name (O_TMPFILE) until Commit
    bool inPlace_ = false;        // a file that cannot be replaced may be written in place
    UndoRecord* undo_ = nullptr;  // what a signal undoes, while there is something to undo
    struct stat before_ {};       // a named temporary file: the owner and mode it is to be given
    bool ended_ = false;          // committed or abandoned
    OutputEnding abandoned_;
};

}  // namespace plaitrex
