#include "engine/record_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace plaitrex {
namespace {

// A pattern that backtracks without end stops here, as an error, instead of freezing the join.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;  // the interpreter's, in KiB of heap
constexpr std::size_t kJitStackStart = std::size_t{32} << 10;
constexpr std::size_t kJitStackMost = std::size_t{1} << 20;

std::string Message(int code) {
    PCRE2_UCHAR text[256];
    if (pcre2_get_error_message(code, text, sizeof text) < 0)
        return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(text);
}

// What each thread matches with: its own match data and JIT stack, for any pattern.
struct ThreadMatching {
    ThreadMatching()
        : data(pcre2_match_data_create(1, nullptr)),
          stack(pcre2_jit_stack_create(kJitStackStart, kJitStackMost, nullptr)) {}
    ~ThreadMatching() {
        pcre2_jit_stack_free(stack);
        pcre2_match_data_free(data);
    }
    ThreadMatching(const ThreadMatching&) = delete;
    ThreadMatching& operator=(const ThreadMatching&) = delete;
    pcre2_match_data* data;
    pcre2_jit_stack* stack;
};

ThreadMatching& ThisThread() {
    thread_local ThreadMatching matching;
    return matching;
}

pcre2_jit_stack* ThreadStack(void*) { return ThisThread().stack; }

}  // namespace

struct RecordPattern::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    // What the library tells of every match, to pass over a line that cannot hold one without
    // asking it: the fewest characters a match has, and for a pattern anchored at the line's
    // start, the bytes a match can begin with (both cases of a caseless letter among them).
    std::uint32_t minimumLength = 0;
    bool anchored = false;
    const std::uint8_t* firstBytes = nullptr;  // a bit for each byte; owned by code
    ~Compiled() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

RecordPattern::RecordPattern(std::string_view pattern) {
    if (pattern.empty()) throw std::invalid_argument("the pattern is empty");
    auto compiled = std::make_shared<Compiled>();
    int error = 0;
    PCRE2_SIZE offset = 0;
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (!compiled->code) {
        throw std::invalid_argument(Message(error) + " at offset " + std::to_string(offset));
    }
    pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);  // the interpreter where JIT fails
    std::uint32_t options = 0;
    pcre2_pattern_info(compiled->code, PCRE2_INFO_ALLOPTIONS, &options);
    pcre2_pattern_info(compiled->code, PCRE2_INFO_MINLENGTH, &compiled->minimumLength);
    pcre2_pattern_info(compiled->code, PCRE2_INFO_FIRSTBITMAP, &compiled->firstBytes);
    compiled->anchored = (options & PCRE2_ANCHORED) != 0;
    compiled->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(compiled->context, kMatchLimit);
    pcre2_set_depth_limit(compiled->context, kDepthLimit);
    pcre2_jit_stack_assign(compiled->context, ThreadStack, nullptr);
    compiled_ = std::move(compiled);
}

bool RecordPattern::Matches(std::string_view line) const {
    // A line has no more characters than bytes.
    if (line.size() < compiled_->minimumLength) return false;
    if (compiled_->anchored && compiled_->firstBytes) {
        if (line.empty()) return false;
        const auto first = static_cast<unsigned char>(line.front());
        if ((compiled_->firstBytes[first / 8] >> (first % 8) & 1) == 0) return false;
    }
    const int result = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(line.data()),
                                   line.size(), 0, 0, ThisThread().data, compiled_->context);
    if (result >= 0) return true;
    if (result == PCRE2_ERROR_NOMATCH) return false;
    throw std::runtime_error("the record pattern could not be matched: " + Message(result));
}

}  // namespace plaitrex
