#include "engine/record_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/characters.h"

namespace plaitrex {
namespace {

// How much work a match may take, in PCRE2's match-limit units. Compiled by JIT, the match
// limit bounds the backtracking done from each starting position on its own (the interpreter
// counts a whole call); 10^8 to 3 x 10^8 units take a second here.
//
// A line is matched in calls over kSlice starting positions at a time (the offset limit), each
// position first allowed kFirstLimit units: an ordinary pattern takes far fewer, so one call
// covers a slice, returns within tens of milliseconds and Cancel is looked at between calls. A
// call that reaches its limit tries its slice again in halves, and a single starting position
// with twice the limit each time, up to kMostPerCall. Every call that reaches its limit charges
// the line what it was allowed, work that was certainly done; past kLineBudget the line fails,
// which here takes about two seconds of matching. The
// charges are counts, not times: a line fails or passes alike on any machine and under any load.
constexpr std::uint32_t kFirstLimit = 4096;
constexpr std::size_t kSlice = 4096;
constexpr std::uint32_t kMostPerCall = std::uint32_t{1} << 27;
constexpr std::uint64_t kLineBudget = std::uint64_t{1} << 28;
// The interpreter's (where JIT is not allowed) memory for backtracking, in KiB; past it the
// line is one that needs too much work.
constexpr std::uint32_t kHeapLimit = 256u << 10;
// The JIT's stack: small at first, grown when a line needs more, about 32 bytes for each byte of
// the line (a repeated group keeps a frame for every repetition), up to kJitStackMost.
constexpr std::size_t kJitStackStart = std::size_t{32} << 10;
constexpr std::size_t kJitStackPerByte = 32;
constexpr std::size_t kJitStackMost = std::size_t{256} << 20;

std::string Message(int code) {
    PCRE2_UCHAR text[256];
    if (pcre2_get_error_message(code, text, sizeof text) < 0)
        return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(text);
}

// What each thread matches with, for any pattern: its own match data, match context (the
// limits change from call to call) and JIT stack.
class ThreadMatching {
public:
    ThreadMatching()
        : data(pcre2_match_data_create(1, nullptr)), context(pcre2_match_context_create(nullptr)) {
        pcre2_set_heap_limit(context, kHeapLimit);
        GrowStack(kJitStackStart);
    }
    ~ThreadMatching() {
        pcre2_jit_stack_free(stack_);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
    ThreadMatching(const ThreadMatching&) = delete;
    ThreadMatching& operator=(const ThreadMatching&) = delete;

    // The limits of the next call: set only when they change, as most lines of a text are
    // matched in one call each under the same limits. offsetLimit: PCRE2_UNSET for none.
    void Limit(std::uint32_t limit, PCRE2_SIZE offsetLimit) {
        if (limit != limit_) {
            pcre2_set_match_limit(context, limit);
            pcre2_set_depth_limit(context, limit);
            limit_ = limit;
        }
        if (offsetLimit != offsetLimit_) {
            pcre2_set_offset_limit(context, offsetLimit);
            offsetLimit_ = offsetLimit;
        }
    }

    // A stack for a line of lineSize bytes; false when the stack is as large as it may be.
    bool GrowFor(std::size_t lineSize) {
        const std::size_t wanted =
            std::min(std::max(lineSize * kJitStackPerByte, 2 * stackSize_), kJitStackMost);
        if (wanted <= stackSize_) return false;
        return GrowStack(wanted);
    }

    pcre2_match_data* const data;
    pcre2_match_context* const context;

private:
    bool GrowStack(std::size_t size) {
        pcre2_jit_stack* grown = pcre2_jit_stack_create(kJitStackStart, size, nullptr);
        if (grown == nullptr) return false;
        pcre2_jit_stack_free(stack_);
        stack_ = grown;
        stackSize_ = size;
        pcre2_jit_stack_assign(context, nullptr, stack_);
        return true;
    }

    pcre2_jit_stack* stack_ = nullptr;
    std::size_t stackSize_ = 0;
    std::uint32_t limit_ = 0;  // none set yet
    PCRE2_SIZE offsetLimit_ = PCRE2_UNSET;
};

ThreadMatching& ThisThread() {
    thread_local ThreadMatching matching;
    return matching;
}

pcre2_code* Compile(std::string_view pattern, std::uint32_t options) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_USE_OFFSET_LIMIT | options, &error, &offset, nullptr);
    if (!code) throw std::invalid_argument(Message(error) + " at offset " + std::to_string(offset));
    return code;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// The pattern compiled twice: for lines of valid UTF-8, JIT-compiled (the JIT of PCRE2 10.42
// gets \S, \D and \W wrong on non-ASCII characters under PCRE2_MATCH_INVALID_UTF), and for
// lines that are not, with PCRE2_MATCH_INVALID_UTF, by the interpreter.
struct RecordPattern::Compiled {
    pcre2_code* valid = nullptr;
    pcre2_code* invalid = nullptr;
    bool jit = false;  // valid is JIT-compiled
    bool anchored = false;
    ~Compiled() {
        pcre2_code_free(valid);
        pcre2_code_free(invalid);
    }
};

namespace {

// One line's match, driven as the constants above say.
class LineMatch {
public:
    LineMatch(const RecordPattern::Compiled& compiled, std::string_view line, CancelFlag cancel,
              bool ascii)
        : compiled_(compiled),
          // A line of ASCII is UTF-8 already; any other is checked by the library's first call.
          checked_(ascii || IsAscii(line.data(), line.data() + line.size()) ? PCRE2_NO_UTF_CHECK
                                                                            : 0),
          anchored_(compiled.anchored),
          line_(line),
          cancel_(cancel),
          thread_(ThisThread()) {}

    bool Run() {
        // An anchored pattern is tried where the line begins only (and after a newline in it):
        // one starting position, in a call of its own, as another start would change its sense.
        if (anchored_) return Within(0, line_.size() + 1, kFirstLimit);
        for (std::size_t first = 0; first <= line_.size();) {
            const std::size_t next = Boundary(std::min(first + kSlice, line_.size() + 1));
            if (Within(first, next, kFirstLimit)) return true;
            first = next;
        }
        return false;
    }

    // For an anchored pattern and the beginning of a line: whether any line that begins so
    // matches, or nothing while that depends on what follows (PCRE2's hard partial match).
    std::optional<bool> Decide() {
        partial_ = PCRE2_PARTIAL_HARD;
        const bool matched = Within(0, line_.size() + 1, kFirstLimit);
        if (undecided_) return std::nullopt;
        return matched;
    }

private:
    // Whether a match starts at a position in [first, next).
    bool Within(std::size_t first, std::size_t next, std::uint32_t limit) {
        for (;;) {
            StopIfCancelled(cancel_);
            thread_.Limit(limit, next > line_.size() ? PCRE2_UNSET : next - 1);
            const auto subject = reinterpret_cast<PCRE2_SPTR>(line_.data());
            // A line known to be UTF-8 goes to the JIT's code straight, which checks nothing.
            const int result =
                compiled_.jit && code_ == compiled_.valid && checked_ != 0
                    ? pcre2_jit_match(code_, subject, line_.size(), first, partial_, thread_.data,
                                      thread_.context)
                    : pcre2_match(code_, subject, line_.size(), first, checked_ | partial_,
                                  thread_.data, thread_.context);
            // The first call checks the whole line is UTF-8; where it is not, the form for
            // such lines takes over, under the same budget.
            if (result <= PCRE2_ERROR_UTF8_ERR1 && result >= PCRE2_ERROR_UTF8_ERR21) {
                code_ = compiled_.invalid;
                continue;
            }
            if (code_ == compiled_.valid) checked_ = PCRE2_NO_UTF_CHECK;
            if (result >= 0) return true;
            if (result == PCRE2_ERROR_NOMATCH) return false;
            if (result == PCRE2_ERROR_PARTIAL) {
                undecided_ = true;
                return false;
            }
            if (result == PCRE2_ERROR_JIT_STACKLIMIT) {
                if (!thread_.GrowFor(line_.size())) throw PatternTooCostly();
                continue;
            }
            if (result != PCRE2_ERROR_MATCHLIMIT && result != PCRE2_ERROR_DEPTHLIMIT) {
                if (result == PCRE2_ERROR_HEAPLIMIT || result == PCRE2_ERROR_NOMEMORY) {
                    throw PatternTooCostly();
                }
                throw std::runtime_error("the record pattern could not be matched: " +
                                         Message(result));
            }
            charged_ += limit;
            if (charged_ > kLineBudget) throw PatternTooCostly();
            const std::size_t middle = Boundary(first + (next - first) / 2);
            if (!anchored_ && middle > first && middle < next) {
                return Within(first, middle, limit) || Within(middle, next, limit);
            }
            if (limit >= kMostPerCall) throw PatternTooCostly();
            limit *= 2;
        }
    }

    // The first position at or after at that does not continue a UTF-8 character.
    std::size_t Boundary(std::size_t at) const {
        for (int n = 0; n < 3 && at < line_.size() && IsContinuation(line_[at]); ++n) ++at;
        return at;
    }

    const RecordPattern::Compiled& compiled_;
    const pcre2_code* code_ = compiled_.valid;
    std::uint32_t checked_;      // PCRE2_NO_UTF_CHECK once the line is known to be UTF-8
    std::uint32_t partial_ = 0;  // PCRE2_PARTIAL_HARD: the line is only the beginning of one
    bool undecided_ = false;     // a partial match: what follows decides
    bool anchored_;
    std::string_view line_;
    CancelFlag cancel_;
    ThreadMatching& thread_;
    std::uint64_t charged_ = 0;
};

}  // namespace

RecordPattern::RecordPattern(std::string_view pattern) {
    if (pattern.empty()) throw std::invalid_argument("the pattern is empty");
    auto compiled = std::make_shared<Compiled>();
    compiled->valid = Compile(pattern, 0);
    compiled->invalid = Compile(pattern, PCRE2_MATCH_INVALID_UTF);
    // The interpreter where JIT fails (a machine or a system that forbids it).
    compiled->jit =
        pcre2_jit_compile(compiled->valid, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) == 0;
    std::uint32_t options = 0;
    pcre2_pattern_info(compiled->valid, PCRE2_INFO_ALLOPTIONS, &options);
    pcre2_pattern_info(compiled->valid, PCRE2_INFO_MINLENGTH, &minimumLength_);
    compiled->anchored = (options & PCRE2_ANCHORED) != 0;
    if (compiled->anchored) {
        pcre2_pattern_info(compiled->valid, PCRE2_INFO_FIRSTBITMAP, &firstBytes_);
    }
    compiled_ = std::move(compiled);
}

bool RecordPattern::Matched(std::string_view line, CancelFlag cancel, bool ascii) const {
    return LineMatch(*compiled_, line, cancel, ascii).Run();
}

std::optional<bool> RecordPattern::Decides(std::string_view beginning, CancelFlag cancel,
                                           bool ascii) const {
    if (!compiled_->anchored) return std::nullopt;
    return LineMatch(*compiled_, beginning, cancel, ascii).Decide();
}

}  // namespace plaitrex
