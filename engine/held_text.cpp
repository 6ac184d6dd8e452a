/*
 * Works out how much of one line may be held, and manages the malloc'ed buffer of a HeldText that
 * copies. Append, in the header, checks the bound and calls Grow when the buffer is full, Clear
 * calls Release for a large one, and both kinds of refusal end in a LineFailure naming the line.
 */
#include "engine/held_text.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <utility>

namespace plaitrex {
namespace {

// The largest value stands for "no limit", so it drops out of the minimum in HoldBound.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The cgroup (v2) memory.max of this process, or kNone where there is none or it is "max".
std::size_t CgroupMemoryMax() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (!line.starts_with("0::")) continue;
        // A line "0::/a/b" leads to /sys/fs/cgroup/a/b/memory.max.
        std::ifstream max("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
        std::size_t bytes = 0;
        return max >> bytes ? bytes : kNone;  // "max" reads as no number
    }
    return kNone;
}

std::size_t Limit(int resource) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNone;
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

std::size_t HoldBound() {
    // Worked out once, at the first call; limits changed later are not seen.
    static const std::size_t bound = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
        const std::size_t half =
            pages > 0 && page > 0 ? static_cast<std::size_t>(pages) * page / 2 : kNone;
        return std::min({half, CgroupMemoryMax(), Limit(RLIMIT_AS), Limit(RLIMIT_DATA)});
    }();
    return bound;
}

std::string Gigabytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g GB", static_cast<double>(bytes) / 1e9);
    return text;
}

HeldText::HeldText(HeldText&& other) noexcept
    : stable_(other.stable_),
      bound_(other.bound_),
      what_(std::move(other.what_)),
      copy_(std::exchange(other.copy_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      start_(other.start_),
      size_(std::exchange(other.size_, 0)) {}

HeldText::~HeldText() { std::free(copy_); }

void HeldText::Grow(std::size_t wanted, std::int64_t number) {
    // From empty, 10 wanted bytes give 4096; 5000 then give 8192. Doubling keeps repeated copying
    // rare.
    const std::size_t capacity = std::max({wanted, 2 * capacity_, std::size_t{4096}});
    void* grown = std::realloc(copy_, capacity);
    // A failed realloc leaves the old block in place, still owned by copy_ and freed by the
    // destructor.
    if (grown == nullptr) Refuse(number, true);
    copy_ = static_cast<char*>(grown);
    capacity_ = capacity;
}

void HeldText::Release() {
    std::free(copy_);
    copy_ = nullptr;
    capacity_ = 0;
}

void HeldText::Refuse(std::int64_t number, bool outOfMemory) const {
    const std::string line = "line " + std::to_string(number);
    if (outOfMemory) {
        throw LineFailure("not enough memory for " + line + " (" + Gigabytes(bound_) +
                          " is the most " + what_ + ")");
    }
    throw LineFailure(line + " is longer than " + Gigabytes(bound_) + ", the most " + what_);
}

}  // namespace plaitrex
