// Reading a join's input from a descriptor a piece at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace plaitrex {

// Hands out the input a piece at a time. From a regular file, a thread of its own reads the
// next pieces ahead while the caller joins the one before, so that copying the bytes out of the
// page cache overlaps the join; anything else (a pipe, a FIFO, a terminal) is read when asked,
// since a read there may wait for as long as the writer likes.
class PieceReader {
public:
    // Two hand-overs between the threads per MiB, and a whole piece written at once where the
    // rows are made in it (measured against 64 KiB to 4 MiB: bench/measurements.md).
    static constexpr std::size_t kPieceSize = std::size_t{1} << 19;
    // Free bytes before every piece, where the caller puts the end of the piece before: a
    // character cut short by the piece's end, and what the join must see again.
    static constexpr std::size_t kLeadRoom = 8;

    struct Piece {
        char* data;  // kLeadRoom bytes before it are the caller's too
        std::size_t size;
    };

    // firstAtLeast: the first piece holds that many bytes (at most kPieceSize), or the whole
    // input when it is shorter, however short the reads that bring them.
    PieceReader(int fd, std::string name, std::size_t firstAtLeast = 0);
    ~PieceReader();
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // The next piece, of size 0 at the end of the input; it stays valid until the next call.
    // Throws std::system_error naming the input when a read fails.
    Piece Next();

private:
    static constexpr std::size_t kPieces = 4;
    struct Slot {
        std::size_t size = 0;
        int error = 0;  // the errno of a failed read; the slot then ends the input
    };

    // Reads the piece of the given number into its slot.
    void ReadInto(Slot& slot, std::size_t number) const;
    std::size_t AtLeast(std::size_t number) const { return number == 0 ? firstAtLeast_ : 0; }
    void ReadAhead();
    char* Data(std::size_t index) const { return buffers_.get() + index * kStride + kLeadRoom; }

    static constexpr std::size_t kStride = kLeadRoom + kPieceSize;
    const int fd_;
    const std::string name_;
    std::size_t firstAtLeast_;
    std::unique_ptr<char[]> buffers_;
    Slot slots_[kPieces];
    std::size_t taken_ = 0;  // pieces handed to the caller; the last one is still in use

    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;  // pieces read
    bool stopping_ = false;
};

}  // namespace plaitrex
