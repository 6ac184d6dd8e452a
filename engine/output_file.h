// The output file of a join, written through a large buffer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace plaitrex {

// Every failure throws std::system_error carrying errno, what() naming the path. Bytes handed
// over before a failure stay in the file as far as they were written. Close must be called for
// the output to count as written: the destructor only closes quietly.
class OutputFile {
public:
    OutputFile(const std::string& path, bool append);
    // Writes to a descriptor that is already open (standard output), under the given name.
    OutputFile(int fd, const std::string& name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    static constexpr std::size_t kCapacity = std::size_t{256} << 10;  // stays in the L2 cache

    // Room for n bytes (at most kCapacity) at the end of the buffer, flushing it first when
    // needed; Commit then says how far the caller filled it.
    char* Reserve(std::size_t n) {
        if (used_ + n > kCapacity) Flush();
        return buffer_.get() + used_;
    }
    void Commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Any number of bytes, copied or, when they are more than the buffer holds, written directly.
    void Put(const char* text, std::size_t n);
    void PutSpaces(std::size_t n);
    void Close();

private:
    void Flush();
    void WriteAll(const char* data, std::size_t n);
    [[noreturn]] void Fail() const;

    std::string path_;
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace plaitrex
