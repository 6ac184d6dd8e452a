// How a long run (a load, a translation, a join) hears that it is to stop.
#pragma once

#include <atomic>
#include <exception>

namespace plaitrex {

// Thrown by a run that stopped because it was cancelled: it left every file, and the text it
// was given, as they were before it began.
class RunCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// Set by another thread to stop a run, which looks at it between the bounded pieces it takes;
// null where a run cannot be cancelled.
using CancelFlag = const std::atomic<bool>*;

inline void StopIfCancelled(CancelFlag cancel) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) throw RunCancelled();
}

}  // namespace plaitrex
