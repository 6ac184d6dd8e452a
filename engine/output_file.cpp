#include "engine/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace plaitrex {

OutputFile::OutputFile(const std::string& path, bool append)
    : path_(path),
      fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                 0666)),
      buffer_(new char[kCapacity]) {
    if (fd_ < 0) Fail();
}

OutputFile::OutputFile(int fd, const std::string& name)
    : path_(name), fd_(fd), buffer_(new char[kCapacity]) {}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::PutSpaces(std::size_t n) {
    while (n > 0) {
        if (used_ == kCapacity) Flush();
        const std::size_t now = std::min(n, kCapacity - used_);
        std::memset(buffer_.get() + used_, ' ', now);
        used_ += now;
        n -= now;
    }
}

void OutputFile::Put(const char* text, std::size_t n) {
    if (used_ + n > kCapacity) Flush();
    if (n >= kCapacity) {
        WriteAll(text, n);
        return;
    }
    std::memcpy(buffer_.get() + used_, text, n);
    used_ += n;
}

void OutputFile::Flush() {
    WriteAll(buffer_.get(), used_);
    used_ = 0;
}

void OutputFile::WriteAll(const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd_, data, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail();
        }
        data += written;
        n -= static_cast<std::size_t>(written);
    }
}

void OutputFile::Close() {
    Flush();
    const int fd = fd_;
    fd_ = -1;
    // Not retried on EINTR: on Linux the descriptor is gone whatever close answers.
    if (::close(fd) != 0) Fail();
}

void OutputFile::Fail() const { throw std::system_error(errno, std::generic_category(), path_); }

}  // namespace plaitrex
