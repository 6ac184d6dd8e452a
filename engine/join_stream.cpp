#include "engine/join_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "engine/characters.h"
#include "engine/output_file.h"
#include "engine/piece_reader.h"
#include "engine/translate.h"

namespace plaitrex {
namespace {

// Refuses to write over the very file being read, which writing anew would empty first and
// appending would make grow while it is read, by its name or through standard output (a shell's
// >> or 1<> on it), as cat refuses.
void RefuseTheInputAsOutput(int inputFd, const std::string& input, const JoinPlan& join) {
    struct stat in {};
    if (::fstat(inputFd, &in) != 0) return;
    if (join.outputFd < 0) return CheckNotTheInput(in, input, join.output);
    struct stat out {};
    if (::fstat(join.outputFd, &out) == 0) CheckNotTheInput(in, input, out, join.outputName);
}

// The rule of line ends that the first line end in [begin, end) sets: a CR, with or without an
// LF after it, the CR rule; an LF alone the LF rule. Nothing when there is none.
std::optional<LineEnds> FirstLineEnd(const char* begin, const char* end) {
    const auto* const cr = static_cast<const char*>(std::memchr(begin, '\r', end - begin));
    if (std::memchr(begin, '\n', (cr ? cr : end) - begin) != nullptr) return LineEnds::LF;
    if (cr != nullptr) return LineEnds::CR;
    return std::nullopt;
}

// Turns the input's pieces into UTF-8 as they come, for a text that is not read as it is.
class PieceDecoder {
public:
    explicit PieceDecoder(const EncodingRead& read) : decoder_(read) {}

    // The piece in UTF-8, with room before it as the reader's pieces have.
    PieceReader::Piece Take(PieceReader::Piece piece, bool last) {
        decoded_.clear();
        decoded_.Done(decoded_.Room(PieceReader::kLeadRoom) + PieceReader::kLeadRoom);
        decoder_.Decode(piece.data, piece.data + piece.size, last, decoded_);
        return {decoded_.data() + PieceReader::kLeadRoom, decoded_.size() - PieceReader::kLeadRoom};
    }

private:
    Decoder decoder_;
    Bytes decoded_;
};

// Refuses a character of the text that the output's encoding cannot hold before the join
// writes any of its line, naming the line: each piece is tried in that encoding as it comes.
class PieceCheck {
public:
    PieceCheck(const EncodingRead& written, std::optional<LineEnds> rule)
        : encoder_(written), title_(written.encoding.Title()), rule_(rule) {}

    void Take(const char* begin, const char* end, bool last) {
        if (!rule_) rule_ = FirstLineEnd(begin, end);
        tried_.clear();
        try {
            encoder_.Encode(begin, end, last, tried_);
        } catch (const Unencodable& refused) {
            const char* const at = begin + std::max<std::ptrdiff_t>(refused.At(), 0);
            throw LineFailure("line " + std::to_string(lines_ + CountLineEnds(begin, at)) +
                              " holds " + refused.Shown() + ", which " + title_ + " cannot hold");
        }
        lines_ += CountLineEnds(begin, end);
    }

private:
    std::int64_t CountLineEnds(const char* begin, const char* end) const {
        if (!rule_) return 0;
        return std::count(begin, end, LineEndByte(*rule_));
    }

    Encoder encoder_;
    std::string title_;
    std::optional<LineEnds> rule_;
    std::int64_t lines_ = 1;  // the line the next piece begins in
    Bytes tried_;
};

// What the input goes through before the join: decoded, translated, tried in the output's
// encoding, each where asked.
struct Stages {
    std::optional<PieceDecoder> decoder;
    std::optional<PieceTranslator> translator;
    std::optional<PieceCheck> check;

    PieceReader::Piece Through(PieceReader::Piece piece, bool last) {
        if (decoder) piece = decoder->Take(piece, last);
        if (translator) piece = translator->Take(piece, last);
        if (check) check->Take(piece.data, piece.data + piece.size, last);
        return piece;
    }
};

// What every road hands the pass: the pieces of the text, from its first byte, the mark that
// may begin it left out where the output appends to text already. A join that follows the line
// ends tells the pass the rule before it takes the first one.
class PassFeed {
public:
    PassFeed(JoinPass& pass, bool followLineEnds, bool dropMark)
        : pass_(pass), followLineEnds_(followLineEnds) {
        pass_.TakeMark(dropMark);
    }

    // As JoinPass::Take: where the bytes to see again begin.
    const char* Take(const char* begin, const char* end, bool last) {
        if (followLineEnds_) {
            if (const std::optional<LineEnds> rule = FirstLineEnd(begin, end)) {
                pass_.FollowLineEnds(*rule);
                followLineEnds_ = false;
            }
        }
        return pass_.Take(begin, end, last);
    }

    JoinCounters Finish(const char* rest, const char* end) {
        return pass_.Finish(Take(rest, end, true), end);
    }

private:
    JoinPass& pass_;
    bool followLineEnds_;
};

// Hands the input to the pass a piece at a time, from the first one on, through the stages.
JoinCounters FeedPieces(PassFeed& feed, Stages& stages, PieceReader& reader,
                        PieceReader::Piece first, const JoinProgress& progress) {
    // The unfinished end of the last piece goes in front of the next one: at most a CR or a
    // character cut short, since the pass writes a segment that runs on as it comes.
    char rest[PieceReader::kLeadRoom];
    std::size_t restSize = 0;
    std::int64_t bytesRead = 0;
    for (PieceReader::Piece piece = first; piece.size != 0; piece = reader.Next()) {
        StopIfCancelled(progress.Cancel);
        bytesRead += static_cast<std::int64_t>(piece.size);
        piece = stages.Through(piece, false);
        char* const begin = piece.data - restSize;
        std::memcpy(begin, rest, restSize);
        const char* end = piece.data + piece.size;
        const char* unfinished = feed.Take(begin, end, false);
        restSize = static_cast<std::size_t>(end - unfinished);
        std::memcpy(rest, unfinished, restSize);
        if (progress.TextTaken) progress.TextTaken(bytesRead);
    }
    char last[3 * PieceReader::kLeadRoom];
    const PieceReader::Piece tail = stages.Through({last + 2 * PieceReader::kLeadRoom, 0}, true);
    char* const begin = tail.data - restSize;
    std::memcpy(begin, rest, restSize);
    return feed.Finish(begin, tail.data + tail.size);
}

// The join takes a text in memory this much at a time, so that a cancel is heard quickly.
constexpr std::ptrdiff_t kJoinPiece = std::ptrdiff_t{4} << 20;

// Hands a text in memory to the pass a piece at a time, each beginning where the one before
// left bytes to see again: nothing is copied.
JoinCounters FeedText(PassFeed& feed, std::string_view text, const JoinProgress& progress) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* piece = begin;;) {
        StopIfCancelled(progress.Cancel);
        const char* const pieceEnd = end - piece > kJoinPiece ? piece + kJoinPiece : end;
        const char* const rest = feed.Take(piece, pieceEnd, pieceEnd == end);
        if (progress.TextTaken) progress.TextTaken(rest - begin);
        if (pieceEnd == end) return feed.Finish(rest, end);
        piece = rest;
    }
}

// Throws the failure under way again, carrying what became of the output (undone), which the
// output was made to undo once.
[[noreturn]] void RethrowUndone(OutputEnding undone, const std::string& output) {
    try {
        throw;
    } catch (const std::system_error& failure) {
        throw OutputFailure(failure, std::move(undone));
    } catch (const LineFailure& failure) {
        throw LineFailure(failure.what(), std::move(undone));
    } catch (const BrokenText& failure) {
        throw BrokenText(failure.what(), std::move(undone));
    } catch (const RunCancelled&) {
        throw RunCancelled(std::move(undone));
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemory("join into", output, std::move(undone));
    } catch (const Unencodable& failure) {
        throw RunFailure(failure.what(), std::move(undone));
    }
}

// Refuses, before anything is written, a separator or a fill character the output's encoding
// cannot hold, and appending to a file in another encoding.
void CheckWritable(const JoinPlan& join, const TextEncoding& written) {
    for (const std::string& separator : join.separators) CheckWritable(separator, written);
    if (join.fillChar) CheckWritable(*join.fillChar, written);
    if (join.append && join.outputFd < 0) CheckAppendable(join.output, written);
}

// The road every join takes once its text can be read: what the output cannot hold refused, the
// output opened, the pieces fed to the pass (by feed, given the PassFeed), and the output
// published by its commit, at the very end; a failure or a cancel on the way undoes it, and is
// thrown again carrying what became of it. pieces: what the pass may do with the pieces.
template <class Feed>
JoinCounters Join(const JoinPlan& join, const EncodingRead& written, Pieces pieces,
                  const JoinProgress& progress, Feed feed) try {
    CheckWritable(join, written.encoding);
    OutputFile out = join.outputFd >= 0 ? OutputFile(join.outputFd, join.outputName)
                                        : OutputFile(join.output, join.append, progress.Cancel,
                                                     join.flush, join.inPlace);
    out.WriteIn(written);
    if (!join.append && progress.TotalReset) progress.TotalReset();
    // A file that other programs append to as well gets a segment at a time, as it is made, so
    // that what they append meanwhile lands between two of them rather than inside one.
    if (pieces == Pieces::kRewritable && out.Appends()) pieces = Pieces::kPassing;
    JoinPass pass(join, out, progress.LineReady, progress.Cancel, pieces);
    try {
        PassFeed passFeed(pass, join.followLineEnds, out.AppendsToText());
        const JoinCounters counters = feed(passFeed);
        StopIfCancelled(progress.Cancel);  // until the file takes its place, it is not too late
        out.Commit();
        return counters;
    } catch (...) {
        RethrowUndone(out.Undo(), join.outputName);
    }
} catch (const std::bad_alloc&) {
    // Before the output was opened, or while it was, which leaves it untouched.
    throw NotEnoughMemory("join into", join.outputName);
}

}  // namespace

JoinCounters JoinText(const JoinPlan& join, std::string_view text, const EncodingRead& encoding,
                      const JoinProgress& progress, std::string* translated) {
    std::string kept;
    if (join.fillChar) {
        std::string& into = translated ? *translated : kept;
        into = TranslatedText(text, *join.fillChar, progress.TextTranslated, progress.Cancel);
        text = into;
    }
    // The text stays in memory: a line held is seen where it lies, never copied.
    return Join(join, encoding, Pieces::kStable, progress,
                [&](PassFeed& feed) { return FeedText(feed, text, progress); });
}

JoinCounters JoinStream(const JoinPlan& join, int inputFd, const std::string& inputName,
                        const JoinProgress& progress) {
    RefuseTheInputAsOutput(inputFd, inputName, join);
    // The first piece holds what decides the encoding, whatever the reads of a pipe bring.
    PieceReader reader(inputFd, inputName, join.encoding.automatic ? kDecidingSize : kLongestMark);
    const PieceReader::Piece first = reader.Next();
    const EncodingRead read = DecideEncoding({first.data, first.size}, join.encoding);
    // The mark decides over an encoding chosen; here the choice is an order, and a mark that
    // names another refuses the join.
    if (!join.encoding.automatic && !read.chosen) {
        throw MarkContradicts(inputName + " begins with a " + read.encoding.Title() +
                              " byte-order mark, but " + join.encodingNamedBy + " names " +
                              join.encoding.encoding.Name());
    }
    if (progress.EncodingDecided) progress.EncodingDecided(read);
    const EncodingRead written = join.outputEncoding && *join.outputEncoding != read.encoding
                                     ? EncodingRead{*join.outputEncoding}
                                     : read;
    Stages stages;
    if (!read.Plain()) stages.decoder.emplace(read);
    if (join.fillChar) stages.translator.emplace(*join.fillChar);
    if (written.encoding != read.encoding && !written.encoding.IsUtf8()) {
        stages.check.emplace(written,
                             join.followLineEnds ? std::nullopt : std::optional(join.lineEnds));
    }
    return Join(join, written, Pieces::kRewritable, progress,
                [&](PassFeed& feed) { return FeedPieces(feed, stages, reader, first, progress); });
}

}  // namespace plaitrex
