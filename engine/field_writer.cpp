/*
 * Carries one field at a time from its pieces to the output. While quoting is undecided, bytes
 * gather in held_, and past a threshold their front moves to a temporary file. The first byte that
 * calls for quotes makes Quote write everything gathered and send later pieces straight out;
 * otherwise End decides. A field in pieces goes through Begin, Bytes and End in that order, and
 * End clears the state for the next field.
 */
#include "engine/field_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace plaitrex {

FieldWriter::FieldWriter(OutputFile& out, std::size_t width,
                         const std::vector<std::string>* quoteAgainst, HeldText held)
    : out_(out), width_(width), quoteAgainst_(quoteAgainst), held_(std::move(held)) {
    // The longest separator sets how many earlier bytes are searched again with each new piece,
    // and how many stay in memory at a spill.
    if (quoteAgainst_ != nullptr) {
        for (const std::string& separator : *quoteAgainst_) {
            seenAgain_ = std::max(seenAgain_, separator.size());
        }
    }
}

FieldWriter::~FieldWriter() {
    // The file has no name left, so closing its descriptor also frees its disk room.
    if (spill_ >= 0) ::close(spill_);
}

namespace {

std::string TemporaryFolder() {
    const char* const given = std::getenv("TMPDIR");
    return given != nullptr && *given != '\0' ? given : "/tmp";
}

// A file with no name in the folder, gone with its descriptor; -1 with errno set.
int UnnamedTemporaryFile(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only these two errors lead to the named file; another, such as a missing folder, goes back
    // with errno as open set it.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    // A file system without O_TMPFILE: a named one, unlinked at once.
    std::string name = folder + "/plaitrex-field-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    // Skipped when mkostemp failed, so its errno reaches the caller unchanged.
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

}  // namespace

void FieldWriter::WholeQuoted(std::string_view separator, std::string_view bytes, std::size_t pad,
                              bool alone) {
    Begin(separator);
    WriteField(out_, bytes, pad, *quoteAgainst_, alone);
}

void FieldWriter::QuotedBytes(const char* begin, const char* end, std::int64_t number) {
    // Once the opening quote is out nothing is left to decide, and the bytes only need their
    // quotes doubled.
    if (quoted_) return PutDoubled({begin, static_cast<std::size_t>(end - begin)});
    const std::size_t before = held_.Size();
    held_.Append(begin, end, number);
    // Only the new bytes, with those before them that a separator may begin in, can decide.
    const std::string_view field = held_.View();
    // With the separator "::", "ab:" held and ":c" new, before is 3 and seenAgain_ 2, so the
    // search starts at 1 and finds it in "b::c".
    const std::size_t from = before > seenAgain_ ? before - seenAgain_ : 0;
    if (NeedsQuotes(field.substr(from), 0, *quoteAgainst_, false)) return Quote();
    // Stable text takes no memory of its own and is never spilled. Starting at half the bound
    // leaves room for further pieces before Append refuses the line.
    if (!held_.Stable() && held_.Size() > std::min(kHeldInMemory, held_.Bound() / 2)) {
        Spill(number);
    }
}

void FieldWriter::Spill(std::int64_t number) {
    const auto fail = [number](int error) {
        throw LineFailure("line " + std::to_string(number) +
                          " waits for its quoting in a temporary file in " + TemporaryFolder() +
                          ", which failed: " + std::strerror(error));
    };
    if (spill_ < 0 && (spill_ = UnnamedTemporaryFile(TemporaryFolder())) < 0) fail(errno);
    const std::string_view held = held_.View();
    // Copied because Clear may free the memory that the view points into. The tail stays held so
    // that a separator split between it and the next piece is still found.
    const std::string kept(held.substr(held.size() - seenAgain_));
    for (std::size_t done = 0; done < held.size() - kept.size();) {
        const ssize_t written =
            ::pwrite(spill_, held.data() + done, held.size() - kept.size() - done,
                     static_cast<off_t>(spilled_ + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) fail(written < 0 ? errno : ENOSPC);  // nothing written: no room
        done += static_cast<std::size_t>(written);
    }
    spilled_ += held.size() - kept.size();
    held_.Clear();
    held_.Append(kept.data(), kept.data() + kept.size(), number);
}

void FieldWriter::PutHeld(bool doubled) {
    const auto put = [&](std::string_view bytes) {
        doubled ? PutDoubled(bytes) : out_.Put(bytes.data(), bytes.size());
    };
    if (spilled_ > 0) {
        // Read back in pieces of at most kHeldInMemory, so a field of any length needs only one
        // buffer of that size.
        const std::size_t piece = std::min(spilled_, kHeldInMemory);
        const std::unique_ptr<char[]> back(new char[piece]);
        for (std::size_t done = 0; done < spilled_;) {
            const ssize_t got = ::pread(spill_, back.get(), std::min(piece, spilled_ - done),
                                        static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            // An end of file before spilled_ bytes means the file is shorter than what was written
            // to it, which is reported as EIO.
            if (got <= 0)
                throw std::system_error(got < 0 ? errno : EIO, std::generic_category(),
                                        "the temporary file of a field");
            put({back.get(), static_cast<std::size_t>(got)});
            done += static_cast<std::size_t>(got);
        }
        spilled_ = 0;
        (void)::ftruncate(spill_, 0);  // the disk's room back; failing, it is reused
    }
    put(held_.View());
}

void FieldWriter::Quote() {
    // The opening quote must precede the spilled and held bytes, none of which has reached the
    // output yet.
    out_.Put("\"", 1);
    PutHeld(true);
    held_.Clear();
    quoted_ = true;
}

void FieldWriter::PutDoubled(std::string_view bytes) {
    // Each quote goes out with the bytes before it and then once more: a"b becomes a""b. Being a
    // single byte, a quote cannot be split between two pieces.
    for (std::size_t quote; (quote = bytes.find('"')) != std::string_view::npos;) {
        out_.Put(bytes.data(), quote + 1);
        out_.Put("\"", 1);
        bytes.remove_prefix(quote + 1);
    }
    out_.Put(bytes.data(), bytes.size());
}

bool FieldWriter::End(std::size_t columns, bool alone) {
    const std::size_t pad = width_ > columns ? width_ - columns : 0;
    // Spilled bytes were searched as they came, so only the held tail and the padding matter here:
    // "a;" padded by two spaces holds the separator "; ".
    if (quoteAgainst_ != nullptr && !quoted_ &&
        NeedsQuotes(held_.View(), pad, *quoteAgainst_, alone)) {
        Quote();
    }
    const bool nothing = quoteAgainst_ != nullptr && !quoted_ && held_.Size() == 0 && pad == 0;
    if (!quoted_) PutHeld(false);
    out_.PutSpaces(pad);
    // The closing quote follows the padding, which therefore belongs to the quoted field.
    if (quoted_) out_.Put("\"", 1);
    held_.Clear();
    quoted_ = false;
    return nothing;
}

}  // namespace plaitrex
