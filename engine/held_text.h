// The bytes of one line that a join must see whole before it can write it: a line a pattern is
// matched on, a field whose quoting is not yet decided, a line blank so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "engine/characters.h"
#include "engine/run_control.h"

namespace plaitrex {

// The most a join holds of one line: the smaller of half the physical memory, the cgroup's
// memory.max and the process's RLIMIT_AS and RLIMIT_DATA. Past it the run fails with a message
// instead of being killed by the system for memory.
std::size_t HoldBound();

// "1.5 GB": a bound as the messages give it.
std::string Gigabytes(std::size_t bytes);

// Holds a line handed over a piece at a time. Over a text that stays in memory while the join
// runs (stable), the pieces lie one after another in it, and the line is seen where it lies,
// never copied, and takes no memory of its own; otherwise its bytes are copied, and the room a
// long line took is given back once it is let go. Copying more than the bound throws
// LineFailure ("line N is longer than X
// GB, the most WHAT"); a failed allocation below it "not enough memory for line N (X GB is the
// most WHAT)".
class HeldText {
public:
    HeldText(bool stable, std::size_t bound, std::string what)
        : stable_(stable), bound_(bound), what_(std::move(what)) {}
    HeldText(HeldText&& other) noexcept;
    HeldText(const HeldText&) = delete;
    HeldText& operator=(const HeldText&) = delete;
    ~HeldText();

    // Adds [begin, end), which follows what is held, of line number.
    void Append(const char* begin, const char* end, std::int64_t number) {
        const auto size = static_cast<std::size_t>(end - begin);
        if (size == 0) return;
        if (!stable_ && size_ + size > bound_) Refuse(number, false);
        // Looked at while the bytes are in the cache: a long line is not read again for it.
        ascii_ = ascii_ && IsAscii(begin, end);
        if (stable_) {
            if (size_ == 0) start_ = begin;
        } else {
            if (size_ + size > capacity_) Grow(size_ + size, number);
            std::memcpy(copy_ + size_, begin, size);
        }
        size_ += size;
    }
    std::string_view View() const { return {stable_ ? start_ : copy_, size_}; }
    std::size_t Size() const { return size_; }
    bool Stable() const { return stable_; }
    std::size_t Bound() const { return bound_; }
    // Whether what is held has no byte above 127.
    bool Ascii() const { return ascii_; }
    // Lets the line go; a long line's room goes back to the system.
    void Clear() {
        if (capacity_ > kKept) Release();
        size_ = 0;
        ascii_ = true;
    }

private:
    static constexpr std::size_t kKept = std::size_t{1} << 20;

    // Room for wanted bytes: twice as much as before, in place where the system can (realloc
    // moves a large block's pages rather than its bytes).
    void Grow(std::size_t wanted, std::int64_t number);
    void Release();
    // outOfMemory: an allocation failed below the bound.
    [[noreturn]] void Refuse(std::int64_t number, bool outOfMemory) const;

    bool stable_;
    std::size_t bound_;
    std::string what_;
    char* copy_ = nullptr;  // malloc'ed
    std::size_t capacity_ = 0;
    const char* start_ = nullptr;
    std::size_t size_ = 0;
    bool ascii_ = true;
};

}  // namespace plaitrex
