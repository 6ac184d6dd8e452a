// How a long run (a load, a translation, a join) hears that it is to stop.
#pragma once

#include <atomic>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace plaitrex {

// What became of a run's output once it failed or was cancelled, as OutputTarget::Abandon
// says it.
struct OutputEnding {
    // Not explicit: most endings are words alone, with the output as it was.
    OutputEnding(std::string words = {}, bool asBefore = true)
        : words(std::move(words)), asBefore(asBefore) {}

    // For the end of the message ("the file was left as it was", "the file is incomplete"...);
    // empty where nothing is to be said.
    std::string words;
    // false where the output keeps bytes of the run: written in place, or next to what another
    // program appended meanwhile.
    bool asBefore;
};

// Part of a failure or a cancel of a run that had an output: what became of it.
class OutputUndone {
public:
    explicit OutputUndone(OutputEnding ending) : ending_(std::move(ending)) {}
    const std::string& Undone() const { return ending_.words; }
    const OutputEnding& Ending() const { return ending_; }

private:
    OutputEnding ending_;
};

// Thrown by a run that stopped because it was cancelled: it left every file, and the text it
// was given, as they were before it began, as far as it could (a FIFO written in place keeps
// what it was sent).
class RunCancelled : public std::exception, public OutputUndone {
public:
    explicit RunCancelled(OutputEnding undone = {}) : OutputUndone(std::move(undone)) {}
    const char* what() const noexcept override { return "cancelled"; }
};

// A run's failure in words, with what became of its output.
class RunFailure : public std::runtime_error, public OutputUndone {
public:
    explicit RunFailure(const std::string& what, OutputEnding undone = {})
        : std::runtime_error(what), OutputUndone(std::move(undone)) {}
};

// A failure a line of the input causes, naming the line: a pattern that cannot be matched on
// it, a line longer than can be held.
class LineFailure : public RunFailure {
public:
    using RunFailure::RunFailure;
};

// A run that found no memory for its work: "not enough memory to translate list.txt".
class NotEnoughMemory : public RunFailure {
public:
    NotEnoughMemory(const std::string& work, const std::string& file, OutputEnding undone = {})
        : RunFailure("not enough memory to " + work + " " + file, std::move(undone)) {}
};

// Set by another thread to stop a run, which looks at it between the bounded pieces it takes;
// null where a run cannot be cancelled.
using CancelFlag = const std::atomic<bool>*;

inline bool Cancelled(CancelFlag cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

inline void StopIfCancelled(CancelFlag cancel) {
    if (Cancelled(cancel)) throw RunCancelled();
}

}  // namespace plaitrex
