// The output file of a join, written through a large buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace plaitrex {

// Every failure throws std::system_error carrying errno, what() naming the path. Records
// handed over before a failure stay in the file as far as they were written; Close must be
// called for a run to count as written, since the destructor only closes quietly.
class OutputFile {
public:
    OutputFile(const std::string& path, bool append);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends n bytes from text, which ends at textEnd. Short pieces are moved as one fixed-size
    // copy when the text runs on far enough: cheaper than a copy of the exact length, and the
    // bytes past n are overwritten by whatever comes next.
    void Put(const char* text, std::size_t n, const char* textEnd) {
        if (n <= kQuickCopy && static_cast<std::size_t>(textEnd - text) >= kQuickCopy &&
            used_ + kQuickCopy <= kCapacity) {
            std::memcpy(buffer_.get() + used_, text, kQuickCopy);
            used_ += n;
        } else {
            PutLong(text, n);
        }
    }
    void PutByte(char c) {
        if (used_ == kCapacity) Flush();
        buffer_[used_++] = c;
    }
    void PutSpaces(std::size_t n);
    void Close();

private:
    static constexpr std::size_t kCapacity = std::size_t{256} << 10;  // stays in the L2 cache
    static constexpr std::size_t kQuickCopy = 32;

    void PutLong(const char* text, std::size_t n);
    void Flush();
    void WriteAll(const char* data, std::size_t n);
    [[noreturn]] void Fail() const;

    std::string path_;
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace plaitrex
