/*
 * Collects a join's bytes in memory and passes them on a buffer at a time, to an OutputTarget or
 * to a sink. For a target, Flush hands the full buffer to WriteLoop on a second thread through a
 * single slot, pending_, and the caller goes on in the other half of buffers_. Drain waits for
 * that slot to empty and raises the thread's error, so it comes before each handover and each
 * direct write. The mutex guards only the slot, its size, the error and the stop flag. Two checks
 * on the output path, made apart from the class, come first.
 */
#include "engine/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace plaitrex {

void CheckNotTheInput(const struct stat& input, const std::string& inputName,
                      const std::string& output) {
    struct stat out {};
    if (::stat(output.c_str(), &out) == 0) CheckNotTheInput(input, inputName, out, output);
}

void CheckNotTheInput(const struct stat& input, const std::string& inputName,
                      const struct stat& output, const std::string& outputName) {
    // Device and inode together identify a file whatever its path. Other kinds, such as a
    // terminal, may be input and output at once.
    if (S_ISREG(input.st_mode) && input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
        throw std::runtime_error(outputName + ": input file " + inputName + " is the output file");
    }
}

void CheckAppendable(const std::string& output, const TextEncoding& written) {
    const std::optional<EncodingRead> held = EncodingOfFile(output);
    if (!held) return;
    // Two byte encodings without a mark, say windows-1250 held and windows-1252 written, make this
    // false and pass.
    const bool told = held->marked || held->encoding.IsWide() || written.IsWide();
    if (told && held->encoding != written) {
        throw std::runtime_error(output + " is " + held->encoding.Title() +
                                 " text; the join writes " + written.Title());
    }
}

OutputFile::OutputFile(const std::string& path, bool append, CancelFlag cancel, bool flush,
                       bool inPlace)
    : path_(path),
      cancel_(cancel),
      buffers_(new char[2 * kCapacity]),
      buffer_(buffers_.get()),
      target_(std::in_place, path, append, cancel == nullptr, flush, inPlace) {}

OutputFile::OutputFile(int fd, const std::string& name)
    : path_(name),
      buffers_(new char[2 * kCapacity]),
      buffer_(buffers_.get()),
      target_(std::in_place, fd, name) {}

// One buffer is enough: the sink takes the bytes before Flush returns, and no thread is started.
OutputFile::OutputFile(OutputSink& sink)
    : buffers_(new char[kCapacity]), buffer_(buffers_.get()), sink_(&sink) {}

// The writing thread stops before the target is abandoned: nothing is written after that.
OutputFile::~OutputFile() { StopWriter(); }

void OutputFile::StopWriter() {
    if (!writer_.joinable()) return;
    {
        // Set under the mutex, so the thread cannot miss it between testing its condition and
        // going to sleep. A buffer already handed over is still tried first.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

OutputEnding OutputFile::Undo() {
    StopWriter();
    return target_ ? target_->Abandon() : OutputEnding();
}

// Encoding happens when bytes are sent, so those still in the buffer are converted too. No lock
// guards encoder_: set it before the first Flush.
void OutputFile::WriteIn(const EncodingRead& read) {
    if (!read.encoding.IsUtf8()) encoder_ = std::make_unique<Encoder>(read);
}

void OutputFile::PutSpaces(std::size_t n) {
    while (n > 0) {
        if (used_ == kCapacity) Flush();
        const std::size_t now = std::min(n, kCapacity - used_);
        std::memset(buffer_ + used_, ' ', now);
        used_ += now;
        n -= now;
    }
}

void OutputFile::Put(const char* text, std::size_t n) {
    if (n == 0) return;  // nothing, perhaps from no text at all (a null pointer)
    if (used_ + n > kCapacity) Flush();
    if (n >= kCapacity) {
        if (sink_ != nullptr) return sink_->Take({text, n});
        // The bytes flushed just above must reach the file first, and Send uses encoder_ and
        // encoded_, which the writing thread uses as well.
        Drain();
        if (const int error = Send(text, n, false)) Fail(error);
        return;
    }
    std::memcpy(buffer_ + used_, text, n);
    used_ += n;
}

void OutputFile::Flush() {
    if (used_ == 0) return;
    if (sink_ != nullptr) {
        sink_->Take({buffer_, used_});
        used_ = 0;
        return;
    }
    Drain();
    if (!writer_.joinable()) writer_ = std::thread(&OutputFile::WriteLoop, this);
    {
        const std::lock_guard lock(mutex_);
        pending_ = buffer_;
        pendingSize_ = used_;
    }
    changed_.notify_all();
    // The half handed over is not touched again until a later Drain has seen it written.
    buffer_ = buffer_ == buffers_.get() ? buffers_.get() + kCapacity : buffers_.get();
    used_ = 0;
}

void OutputFile::Drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == nullptr; });
    if (writeError_ != 0) Fail(writeError_);
}

void OutputFile::WriteLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ != nullptr || stopping_; });
        if (pending_ == nullptr) return;
        const char* data = pending_;
        const std::size_t size = pendingSize_;
        // The write runs unlocked, with pending_ still set, so Drain keeps waiting. Only this
        // thread changes writeError_, so it may read it here without the lock.
        lock.unlock();
        // After a failure nothing more is written: the file ends where the failure left it.
        const int error = writeError_ == 0 ? Send(data, size, false) : 0;
        lock.lock();
        if (error != 0) writeError_ = error;
        pending_ = nullptr;
        changed_.notify_all();
    }
}

// A descriptor that does not wait (a FIFO or a terminal opened for a run that can be
// cancelled) answers EAGAIN while its reader takes nothing: poll() waits a moment for room and
// the cancel flag is looked at in between. poll() alone would not do: it may report room for
// fewer bytes than a write hands over, and a waiting write could not be cancelled.
int OutputFile::Send(const char* data, std::size_t n, bool last) {
    if (!encoder_) return WriteAll(data, n);
    encoded_.clear();
    try {
        encoder_->Encode(data, data + n, last, encoded_);
    } catch (const Unencodable&) {
        // An exception leaving the writing thread would end the process; it is kept here for Fail
        // to rethrow on the caller's thread.
        unencodable_ = std::current_exception();
        return EILSEQ;
    }
    return WriteAll(encoded_.data(), encoded_.size());
}

int OutputFile::WriteAll(const char* data, std::size_t n) {
    constexpr int kCancelLookMs = 20;
    while (n > 0) {
        const ssize_t written = target_->Write(data, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return errno;
            if (cancel_ != nullptr && cancel_->load()) return ECANCELED;
            pollfd room{target_->Descriptor(), POLLOUT, 0};
            ::poll(&room, 1, kCancelLookMs);
            continue;
        }
        // A write may take only part: of 100 bytes with 60 written, the next turn offers the other
        // 40.
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return 0;
}

void OutputFile::Commit() {
    if (sink_ != nullptr) return Flush();
    Drain();
    // Sent even when the buffer is empty, so that the encoder learns the text has ended.
    if (const int error = Send(buffer_, used_, true)) Fail(error);
    used_ = 0;
    target_->Commit(cancel_);
}

void OutputFile::Fail(int error) const {
    if (error == ECANCELED) throw RunCancelled();
    if (error == EILSEQ && unencodable_) std::rethrow_exception(unencodable_);
    throw std::system_error(error, std::generic_category(), path_);
}

}  // namespace plaitrex
