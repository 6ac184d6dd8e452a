// The output file of a join, written through a large buffer.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/output_target.h"
#include "engine/run_control.h"
#include "engine/text_encoding.h"

struct stat;

namespace plaitrex {

// Refuses, with std::runtime_error ("OUTPUT: input file INPUT is the output file"), an output
// path that names the regular file described by input, by whatever name (a link): writing it
// anew would empty the input before it was read. An output that does not exist yet is fine.
void CheckNotTheInput(const struct stat& input, const std::string& inputName,
                      const std::string& output);
// The same for an output already open (standard output), by what fstat says of it.
void CheckNotTheInput(const struct stat& input, const std::string& inputName,
                      const struct stat& output, const std::string& outputName);

// Refuses, with std::runtime_error ("OUTPUT is UTF-8 text; the join writes UTF-16 LE"), to
// append text in one encoding to a file whose byte-order mark says it is in another, or whose
// text is UTF-16 or UTF-32 where the join's is not, or the other way round. Between two
// encodings that write ASCII as it is nothing is claimed: windows-1250 cannot be told from
// windows-1252 by the bytes.
void CheckAppendable(const std::string& output, const TextEncoding& written);

// A failure of the output, with what was done about the bytes a failed run had written.
class OutputFailure : public std::system_error, public OutputUndone {
public:
    OutputFailure(const std::system_error& failure, OutputEnding undone)
        : std::system_error(failure), OutputUndone(std::move(undone)) {}
};

// Where an output that is no file puts its bytes (a preview's rows): each call the next ones.
class OutputSink {
public:
    virtual void Take(std::string_view bytes) = 0;

protected:
    ~OutputSink() = default;
};

// Every failure throws std::system_error carrying errno, what() naming the path. The bytes go
// to an OutputTarget: a file written anew is replaced only by Commit, the one way to publish
// it, and every other path (an exception, the destructor, a signal) leaves it as it was; a
// cancel seen by Commit before the file takes its name abandons it too (RunCancelled). Undo
// (or the destructor) abandons what a failed run wrote.
//
// A full buffer is written by a thread of its own while the caller fills the other one, so
// that copying the bytes into the file overlaps the work that makes them. A failure of that
// thread is raised by the caller's next call that writes, and by Commit.
//
// Given a cancel flag, a write that waits for the reader of a FIFO or a terminal looks at it
// every few milliseconds, and the run ends with RunCancelled once it is set; such an output
// that no one reads fails at once.
class OutputFile {
public:
    // flush, inPlace: as OutputTarget's.
    OutputFile(const std::string& path, bool append, CancelFlag cancel = nullptr,
               bool flush = false, bool inPlace = false);
    // Writes to a descriptor that is already open (standard output), under the given name.
    OutputFile(int fd, const std::string& name);
    // Hands the bytes to the sink, on the caller's thread, whenever the buffer is full and when
    // Flush is called; Commit and Undo do nothing more.
    explicit OutputFile(OutputSink& sink);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    static constexpr std::size_t kCapacity = std::size_t{256} << 10;  // stays in the L2 cache

    // Room for n bytes (at most kCapacity) at the end of the buffer, flushing it first when
    // needed; Filled then says how far the caller filled it.
    char* Reserve(std::size_t n) {
        if (used_ + n > kCapacity) Flush();
        return buffer_ + used_;
    }
    void Filled(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

    // Any number of bytes, copied or, when they are more than the buffer holds, written directly.
    void Put(const char* text, std::size_t n);
    void PutSpaces(std::size_t n);
    // Writes what is left and publishes the output: the file written anew takes its name.
    void Commit();
    bool AppendsToText() const { return target_ && target_->AppendsToText(); }
    bool Appends() const { return target_ && target_->Appends(); }
    // Hands the bytes filled so far on: to the writing thread, or to the sink.
    void Flush();

    // From now on the UTF-8 it is given is written in the encoding the text was read in;
    // a character that encoding cannot hold fails the run with Unencodable.
    void WriteIn(const EncodingRead& read);

    // After a failure: leaves the file as it was before the run, as far as it can, and says
    // what became of it, as OutputTarget::Abandon does.
    OutputEnding Undo();

private:
    // Waits until the writing thread has written all it was given; raises its failure.
    void Drain();
    void WriteLoop();
    void StopWriter();
    // Writes n bytes of UTF-8 in the output's encoding; last: the text ends with them. Returns
    // the errno of a failure, EILSEQ for a character the encoding cannot hold (kept in
    // unencodable_), or 0.
    int Send(const char* data, std::size_t n, bool last);
    // Writes all n bytes, or returns the errno of the failure (0 on success).
    int WriteAll(const char* data, std::size_t n);
    [[noreturn]] void Fail(int error) const;

    std::string path_;
    CancelFlag cancel_ = nullptr;
    // Made before the target is opened: a lack of memory for them leaves the output untouched.
    std::unique_ptr<char[]> buffers_;     // two of kCapacity
    char* buffer_;                        // the one being filled
    std::optional<OutputTarget> target_;  // none for a sink
    OutputSink* sink_ = nullptr;
    std::size_t used_ = 0;
    std::unique_ptr<Encoder> encoder_;  // none for UTF-8
    Bytes encoded_;
    std::exception_ptr unencodable_;

    std::thread writer_;  // started with the first full buffer
    // What the writing thread shares, on cache lines of its own: used_ is read and written for
    // every segment, and a line that the other thread writes to would be taken from it each time.
    alignas(64) std::mutex mutex_;
    std::condition_variable changed_;
    const char* pending_ = nullptr;  // handed to the writer, not yet written
    std::size_t pendingSize_ = 0;
    int writeError_ = 0;
    bool stopping_ = false;
};

}  // namespace plaitrex
