// The output file of a join, written through a large buffer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct stat;

namespace plaitrex {

// Refuses, with std::runtime_error ("OUTPUT: input file INPUT is the output file"), an output
// path that names the regular file described by input, by whatever name (a link): writing it
// anew would empty the input before it was read. An output that does not exist yet is fine.
void CheckNotTheInput(const struct stat& input, const std::string& inputName,
                      const std::string& output);

// Every failure throws std::system_error carrying errno, what() naming the path. Bytes handed
// over before a failure stay in the file as far as they were written. Close must be called for
// the output to count as written: the destructor only closes quietly.
//
// A full buffer is written by a thread of its own while the caller fills the other one, so
// that copying the bytes into the file overlaps the work that makes them. A failure of that
// thread is raised by the caller's next call that writes, and by Close.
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
        return buffer_ + used_;
    }
    void Commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

    // Any number of bytes, copied or, when they are more than the buffer holds, written directly.
    void Put(const char* text, std::size_t n);
    void PutSpaces(std::size_t n);
    void Close();

private:
    // Hands the buffer to the writing thread and goes on in the other one.
    void Flush();
    // Waits until the writing thread has written all it was given; raises its failure.
    void Drain();
    void WriteLoop();
    // Writes all n bytes, or returns the errno of the failure (0 on success).
    int WriteAll(const char* data, std::size_t n) const;
    [[noreturn]] void Fail(int error) const;

    std::string path_;
    int fd_;
    std::unique_ptr<char[]> buffers_;  // two of kCapacity
    char* buffer_;                     // the one being filled
    std::size_t used_ = 0;

    std::thread writer_;  // started with the first full buffer
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* pending_ = nullptr;  // handed to the writer, not yet written
    std::size_t pendingSize_ = 0;
    int writeError_ = 0;
    bool stopping_ = false;
};

}  // namespace plaitrex
