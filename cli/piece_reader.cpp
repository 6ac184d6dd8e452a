/*
 * Hands out a descriptor's bytes piece by piece: a thread reads ahead when it is a regular file,
 * otherwise each read happens in the caller's thread. The pieces lie in a ring of slots. filled_
 * counts those read and taken_ those asked for; while the thread runs both change under mutex_,
 * and changed_ wakes the side that waits. An empty piece means the end: after it, or after a
 * throw, Next must not be called again.
 */
#include "cli/piece_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace plaitrex {
namespace {

bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

PieceReader::PieceReader(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), buffers_(new char[kPieces * kStride]) {
    if (IsRegularFile(fd_)) reader_ = std::thread(&PieceReader::ReadAhead, this);
}

PieceReader::~PieceReader() {
    if (!reader_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

void PieceReader::ReadInto(Slot& slot, std::size_t index) const {
    for (;;) {
        const ssize_t got = ::read(fd_, Data(index), kPieceSize);
        if (got < 0 && errno == EINTR) continue;
        // An error is kept with size 0, which ends the thread as the end of the input does; Next
        // then throws it in the caller's thread.
        slot.error = got < 0 ? errno : 0;
        slot.size = got < 0 ? 0 : static_cast<std::size_t>(got);
        return;
    }
}

// Fills the slots in turn, each once the caller is done with it, until the input ends.
void PieceReader::ReadAhead() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The slot of the piece the caller still uses is not written over.
        changed_.wait(lock, [this] { return stopping_ || filled_ + 1 < taken_ + kPieces; });
        if (stopping_) return;
        const std::size_t index = filled_ % kPieces;
        // The read runs unlocked, so that Next can meanwhile take a piece already filled. Next
        // leaves this slot alone until filled_ counts it.
        lock.unlock();
        Slot& slot = slots_[index];
        ReadInto(slot, index);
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
        ++taken_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return filled_ >= taken_; });
    } else {
        ++taken_;
        ReadInto(slot, index);
    }
    if (slot.error != 0) throw std::system_error(slot.error, std::generic_category(), name_);
    return {Data(index), slot.size};
}

}  // namespace plaitrex
