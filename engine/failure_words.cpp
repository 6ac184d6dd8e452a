/*
 * Sorts a failure by its dynamic type into a title, a bare reason and a line that can stand alone,
 * then adds what became of the output where a path was written.
 */
#include "engine/failure_words.h"

#include <new>
#include <system_error>

#include "engine/output_target.h"
#include "engine/run_control.h"
#include "engine/text_encoding.h"

namespace plaitrex {

FailureWords WordFailure(const std::exception& failure, const std::string& inputName,
                         const std::optional<std::string>& output, const std::string& outputName) {
    FailureWords words;
    const bool line = dynamic_cast<const LineFailure*>(&failure) != nullptr;
    words.title = line ? "Records Error" : "Output Error";
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
        words.reason = words.named = "not enough memory to join into " + outputName;
    } else if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
        // The code's message alone serves as the reason; what() also carries the text the error
        // was thrown with, so it stands as the line of its own.
        words.reason = system->code().message();
        words.named = failure.what();
    } else if (dynamic_cast<const MarkContradicts*>(&failure) != nullptr) {
        words.reason = words.named = failure.what();  // the input named already
    } else {
        words.reason = failure.what();
        // Only these two kinds are laid to the input and get its name in front.
        const bool input = line || dynamic_cast<const BrokenText*>(&failure) != nullptr;
        words.named = (input ? inputName + ": " : "") + failure.what();
    }
    if (output) words.ending = WhatBecameOfTheOutput(failure, *output).words;
    return words;
}

}  // namespace plaitrex
