// A join's failure in words, the same for every road: the window's box and its title, the
// command-line run's box and standard error, plaitrex-join's standard error.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace plaitrex {

struct FailureWords {
    std::string title;   // "Records Error" for what a line of the input caused, else "Output Error"
    std::string reason;  // the system's own words for a file's failure, else the message
    std::string named;   // the message as a line of its own: naming the input where it is the cause
    std::string ending;  // what became of the output; empty where nothing is to be said
};

// output: the path written, or nothing for a descriptor (standard output), which keeps what
// went out and has nothing to be said of it.
FailureWords WordFailure(const std::exception& failure, const std::string& inputName,
                         const std::optional<std::string>& output, const std::string& outputName);

}  // namespace plaitrex
