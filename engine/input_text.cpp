#include "engine/input_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>
#include <system_error>

namespace plaitrex {
namespace {

FileIdentity IdentityFrom(const struct stat& info) {
    return {static_cast<std::int64_t>(info.st_dev),
            static_cast<std::int64_t>(info.st_ino),
            info.st_size,
            info.st_mtim.tv_sec,
            info.st_mtim.tv_nsec,
            info.st_ctim.tv_sec,
            info.st_ctim.tv_nsec};
}

// Read a quarter of a megabyte at a time: a cancel is heard at once, and a piece is still in
// the processor's cache when its line ends are noted (a piece of megabytes is not).
constexpr std::size_t kLoadPiece = std::size_t{256} << 10;
// Memory is made present this much at a time, as the reading reaches it: making a gigabyte
// present takes seconds, and the bar moves with the reading meanwhile.
constexpr std::size_t kPreparePiece = std::size_t{32} << 20;

class ReadOnlyFile {
public:
    // Opened non-blocking, so that a FIFO without a writer is refused by Size instead of hanging.
    explicit ReadOnlyFile(const std::string& path)
        : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        if (fd_ < 0) Fail();
    }
    ~ReadOnlyFile() { ::close(fd_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // The file as it is when its reading begins.
    FileIdentity Identity() const {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) Fail();
        if (S_ISDIR(info.st_mode)) Fail(EISDIR);
        if (!S_ISREG(info.st_mode)) throw std::system_error(NotARegularFile(), path_);
        return IdentityFrom(info);
    }

    // Grows text (reserved to size) to hold the file's bytes up to to, a piece at a time,
    // looking for a cancel and telling how far it is between pieces, its memory made ready
    // just before it is read into (Prepare), and handing each piece to lineEnds while it is in
    // the cache; stops short of to only where the file shrank since its size was taken.
    void ReadInto(std::string& text, std::size_t to, std::size_t size, const LoadProgress& progress,
                  CancelFlag cancel, LineEndMap* lineEnds) const {
        while (text.size() < to) {
            StopIfCancelled(cancel);
            const std::size_t done = text.size();
            if (progress)
                progress(static_cast<std::int64_t>(done), static_cast<std::int64_t>(size));
            const std::size_t next = std::min(to, done + kLoadPiece);
            Prepare(text, done, next, size);
            text.resize(next);
            const ssize_t got = ::read(fd_, text.data() + done, next - done);
            if (got <= 0) text.resize(done);
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR) continue;
                Fail();
            }
            text.resize(done + static_cast<std::size_t>(got));
            if (lineEnds) lineEnds->Take({text.data() + done, static_cast<std::size_t>(got)});
        }
    }

private:
    // Makes the memory of text (reserved to size) from its byte from to its byte to ready to be
    // read into. A large text is backed by huge pages where the system allows it, and its pages
    // are made present kPreparePiece at a time in one call: faulting in a few hundred megabytes
    // one 4 KiB page at a time costs several times more than reading the file. Both are hints,
    // except that a lack of memory found here fails the load now rather than in a later page
    // fault that would end the program.
    void Prepare(std::string& text, std::size_t from, std::size_t to, std::size_t size) const {
        constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
        constexpr std::uintptr_t kPage = 4096;
        if (size < kHugePage) return;
        const auto first = reinterpret_cast<std::uintptr_t>(text.data());
        const std::uintptr_t end = (first + size) & ~(kPage - 1);
        if (from == 0) {
            const std::uintptr_t hugeStart = (first + kHugePage - 1) & ~(kHugePage - 1);
            if (hugeStart < end) {
                ::madvise(reinterpret_cast<void*>(hugeStart), end - hugeStart, MADV_HUGEPAGE);
            }
        }
        // Each time the reading enters a new stretch of kPreparePiece bytes, that stretch.
        if (from % kPreparePiece != 0 && from / kPreparePiece == (to - 1) / kPreparePiece) return;
#ifdef MADV_POPULATE_WRITE
        const std::size_t stretch = (to - 1) / kPreparePiece * kPreparePiece;
        const std::uintptr_t begin = (first + stretch) & ~(kPage - 1);
        const std::uintptr_t stop = std::min(
            (first + std::min(size, stretch + kPreparePiece) + kPage - 1) & ~(kPage - 1), end);
        if (begin < stop &&
            ::madvise(reinterpret_cast<void*>(begin), stop - begin, MADV_POPULATE_WRITE) != 0 &&
            errno == ENOMEM) {
            throw NotEnoughMemory("load", path_);
        }
#endif
    }

    [[noreturn]] void Fail(int error = errno) const {
        throw std::system_error(error, std::generic_category(), path_);
    }

    std::string path_;
    int fd_;
};

// The text read in its encoding, in UTF-8, decoded a piece at a time: a cancel is heard, and
// the piece's line ends are noted while it is in the cache.
std::string Decoded(const std::string& raw, const EncodingRead& read, const std::string& path,
                    const LoadProgress& progress, CancelFlag cancel, LineEndMap* lineEnds) {
    try {
        std::string text;
        text.reserve(raw.size());
        Decoder decoder(read);
        for (std::size_t done = 0; done < raw.size();) {
            StopIfCancelled(cancel);
            if (progress)
                progress(static_cast<std::int64_t>(done), static_cast<std::int64_t>(raw.size()));
            const std::size_t next = std::min(raw.size(), done + kLoadPiece);
            const std::size_t before = text.size();
            decoder.Decode(raw.data() + done, raw.data() + next, next == raw.size(), text);
            if (lineEnds) lineEnds->Take({text.data() + before, text.size() - before});
            done = next;
        }
        return text;
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemory("load", path);
    }
}

}  // namespace

std::error_code NotARegularFile() {
    static const struct : std::error_category {
        const char* name() const noexcept override { return "input"; }
        std::string message(int) const override { return "not a regular file"; }
    } category;
    return {1, category};
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityFrom(info);
}

bool LoadInputText(const std::string& path, std::string& inputText, std::int64_t& inputLength,
                   FileIdentity* identity, const LoadProgress& progress, CancelFlag cancel,
                   LineEndMap* lineEnds, const EncodingChoice& encoding, EncodingRead* readAs) {
    const ReadOnlyFile file(path);
    const FileIdentity read = file.Identity();
    const std::int64_t size = read.size;
    if (size < 1) {
        inputLength = 0;
        return false;
    }
    std::string loaded;
    try {
        loaded.reserve(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemory("load", path);
    }
    // The first piece decides the encoding; UTF-8 as it is has its line ends noted as it is
    // read.
    const auto whole = static_cast<std::size_t>(size);
    file.ReadInto(loaded, std::min(whole, kLoadPiece), whole, progress, cancel, nullptr);
    const std::size_t head = loaded.size();
    const EncodingRead how =
        DecideEncoding({loaded.data(), std::min(head, kDecidingSize)}, encoding);
    if (readAs) *readAs = how;  // also for a failure: the text was not what it was read as
    if (how.Plain() && lineEnds) lineEnds->Take({loaded.data(), head});
    if (head == kLoadPiece) {
        file.ReadInto(loaded, whole, whole, progress, cancel, how.Plain() ? lineEnds : nullptr);
    }
    if (loaded.empty()) {  // emptied since its size was taken
        inputLength = 0;
        return false;
    }
    if (!how.Plain()) loaded = Decoded(loaded, how, path, progress, cancel, lineEnds);
    inputText = std::move(loaded);
    inputLength = static_cast<std::int64_t>(inputText.size());
    if (identity) *identity = read;
    return true;
}

}  // namespace plaitrex
