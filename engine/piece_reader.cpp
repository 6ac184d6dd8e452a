/*
 * Reads a descriptor into a ring of slots and hands them out in order. For a regular file a
 * background thread fills slots while the caller works; otherwise Next reads on the caller's
 * thread. With the thread, filled_ and taken_, both guarded by the mutex, decide whose turn a slot
 * is.
 */
#include "engine/piece_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace plaitrex {
namespace {

bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

PieceReader::PieceReader(int fd, std::string name, std::size_t firstAtLeast)
    : fd_(fd),
      name_(std::move(name)),
      firstAtLeast_(std::min(firstAtLeast, kPieceSize)),
      buffers_(new char[kPieces * kStride]) {
    // Started here, not in the initializer list: the mutex, condition variable and filled_ are
    // declared after reader_.
    if (IsRegularFile(fd_)) reader_ = std::thread(&PieceReader::ReadAhead, this);
}

PieceReader::~PieceReader() {
    if (!reader_.joinable()) return;
    {
        // Without the lock, the wake-up could fall between the thread's test of stopping_ and its
        // sleep, and be lost.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

void PieceReader::ReadInto(Slot& slot, std::size_t number) const {
    const std::size_t index = number % kPieces;
    slot.size = 0;
    slot.error = 0;
    for (;;) {
        const ssize_t got = ::read(fd_, Data(index) + slot.size, kPieceSize - slot.size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) slot.error = errno;
        if (got <= 0) return;
        slot.size += static_cast<std::size_t>(got);
        // With firstAtLeast 10 and reads of 4 bytes, piece 0 returns at 12; later pieces return
        // after one successful read.
        if (slot.size >= AtLeast(number)) return;
    }
}

// Fills the slots in turn, each once the caller is done with it, until the input ends.
void PieceReader::ReadAhead() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The slot of the piece the caller still uses is not written over.
        changed_.wait(lock, [this] { return stopping_ || filled_ + 1 < taken_ + kPieces; });
        if (stopping_) return;
        const std::size_t number = filled_;
        // Unlocked, so Next can hand out finished pieces during the read; the slot stays this
        // thread's until filled_ counts it.
        lock.unlock();
        Slot& slot = slots_[number % kPieces];
        ReadInto(slot, number);
        lock.lock();
        ++filled_;
        changed_.notify_all();
        if (slot.size == 0) return;
    }
}

PieceReader::Piece PieceReader::Next() {
    const std::size_t index = taken_ % kPieces;
    Slot& slot = slots_[index];
    if (reader_.joinable()) {
        std::unique_lock lock(mutex_);
        // Gives up the piece before: with taken_ now 2, filled_ stops at 5, as piece 5 would
        // overwrite piece 1.
        ++taken_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return filled_ >= taken_; });
    } else {
        ReadInto(slot, taken_++);
    }
    if (slot.error != 0) throw std::system_error(slot.error, std::generic_category(), name_);
    return {Data(index), slot.size};
}

}  // namespace plaitrex
