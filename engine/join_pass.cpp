#include "engine/join_pass.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/byte_bits.h"
#include "engine/characters.h"
#include "engine/fields.h"

namespace plaitrex {
namespace {

constexpr std::size_t kQuickCopy = 32;

// Where WriteField puts a field: a string, which takes it all.
struct StringOut {
    std::string& text;
    void Append(std::string_view bytes) { text.append(bytes); }
    void AppendSpaces(std::size_t n) { text.append(n, ' '); }
    bool Full() const { return false; }
};
constexpr char kSpaces[kQuickCopy + 1] = "                                ";

// The display columns of a segment that is not within the ASCII text found ahead: looks
// further ahead, and measures a segment with bytes above 127. Kept out of line, so that the loop
// around it stays small.
[[gnu::noinline]] std::size_t MeasureColumns(JoinPass::Progress& progress, const char* position,
                                             std::size_t length, std::size_t limit,
                                             const char* textEnd) {
    constexpr std::ptrdiff_t kAsciiStretch = std::ptrdiff_t{1} << 16;
    const char* const segmentEnd = position + length;
    if (position >= progress.asciiEnd) {
        progress.asciiEnd = AsciiEnd(
            position, textEnd - position > kAsciiStretch ? position + kAsciiStretch : textEnd);
        if (segmentEnd <= progress.asciiEnd) return std::min(length, limit);
    }
    return DisplayColumns(position, segmentEnd, limit);
}

// The display columns of a segment, counted up to the width (none without a width, nor for a
// CSV field, which is measured whole). Padding is only exact with them, yet most text has no
// byte above 127: how far the text ahead is ASCII is looked up a stretch at a time, and a
// segment within that stretch is measured by its length. The end of a segment begun in an
// earlier piece is counted on from where that piece left off, a cluster cut there measured
// whole.
inline std::size_t SegmentColumns(const JoinPass::Shape& shape, JoinPass::Progress& progress,
                                  const char* position, const char* segmentEnd,
                                  const char* textEnd) {
    if (shape.width == 0 || shape.quoteAgainst || shape.records != RecordRule::Lines) return 0;
    if (progress.written > 0) {
        progress.columns.Take(position, segmentEnd, shape.width);
        return std::min(progress.columns.Columns(), shape.width);
    }
    const auto length = static_cast<std::size_t>(segmentEnd - position);
    if (segmentEnd <= progress.asciiEnd) return std::min(length, shape.width);
    return MeasureColumns(progress, position, length, shape.width, textEnd);
}

// A new line is counted, whole, and reported before anything of it is written.
inline void CountLine(const JoinPass::Shape& shape, JoinPass::Progress& progress,
                      const JoinPass::LineReady* lineReady) {
    ++progress.counters.LinesOut;
    progress.counters.LinesIn += shape.count;
    if (lineReady) (*lineReady)(JoinCounters(progress.counters));
}

// What comes before a segment written piece by piece: the count of a new line, or the
// separator of a later segment of one.
inline void StartSegment(const JoinPass::Shape& shape, JoinPass::Progress& progress,
                         OutputFile& out, const JoinPass::LineReady* lineReady) {
    if (progress.taken == 0) {
        CountLine(shape, progress, lineReady);
    } else {
        const JoinPass::Separator& separator = shape.before[progress.taken];
        out.Put(separator.text, separator.size);
    }
}

// A segment that the pass takes whole: what earlier pieces held of it, and its end in this one.
std::string_view WholeSegment(JoinPass::FieldBuffers& buffers, const char* position,
                              const char* segmentEnd) {
    const std::string_view end(position, static_cast<std::size_t>(segmentEnd - position));
    if (buffers.pending.empty()) return end;
    buffers.pending.append(end);
    return buffers.pending;
}

// Writes a segment as a CSV field once it is whole (with what earlier pieces held of it):
// padded first, then quoted when it holds a separator, a double quote or a line end.
void TakeField(const JoinPass::Shape& shape, JoinPass::Progress& progress, OutputFile& out,
               const JoinPass::LineReady* lineReady, std::string_view lineEnd, const char* position,
               const char* segmentEnd) {
    JoinPass::FieldBuffers& buffers = *shape.fields;
    const std::string_view field = WholeSegment(buffers, position, segmentEnd);
    const std::size_t pad =
        shape.width == 0
            ? 0
            : shape.width - DisplayColumns(field.data(), field.data() + field.size(), shape.width);
    if (progress.taken == 0) CountLine(shape, progress, lineReady);
    const JoinPass::Separator& separator = shape.before[progress.taken];
    std::string& written = buffers.written;
    written.assign(separator.text, separator.size);
    StringOut fieldOut{written};
    // the padding is part of the field
    WriteField(fieldOut, field, pad, *shape.quoteAgainst, shape.count == 1);
    if (++progress.taken == shape.count) {
        progress.taken = 0;
        written += lineEnd;
    }
    out.Put(written.data(), written.size());
    buffers.pending.clear();
    progress.written = 0;
}


// Ends the record open. A quoted record of one empty field is written as "": a CSV reader
// would take an empty line for a row of no fields at all.
void EndRecord(JoinPass::Progress& progress, OutputFile& out, std::string_view lineEnd) {
    if (progress.taken == 1 && progress.emptyFirst) out.Put("\"\"", 2);
    out.Put(lineEnd.data(), lineEnd.size());
    progress.taken = 0;
}

// A segment of a record of any length, taken whole (with what earlier pieces held of it): a
// blank one ends the record (RecordRule::Blank) and is not written; one the pattern matches
// begins a new record (RecordRule::Start). A segment written is padded, quoted and separated
// as in a line of every N segments.
void TakeRecordSegment(const JoinPass::Shape& shape, JoinPass::Progress& progress, OutputFile& out,
                       const JoinPass::LineReady* lineReady, std::string_view lineEnd,
                       const char* position, const char* segmentEnd, const char* textEnd) {
    JoinPass::FieldBuffers& buffers = *shape.fields;
    const std::string_view segment = WholeSegment(buffers, position, segmentEnd);
    const std::int64_t number = ++progress.counters.LinesIn;
    if (shape.records == RecordRule::Blank && IsBlank(segment)) {
        if (progress.taken > 0) EndRecord(progress, out, lineEnd);
    } else {
        if (shape.records == RecordRule::Start && progress.taken > 0 &&
            StartsRecord(*shape.recordStart, segment, number, shape.cancel)) {
            EndRecord(progress, out, lineEnd);
        }
        std::string_view separator;
        if (progress.taken == 0) {
            ++progress.counters.LinesOut;
            if (lineReady) (*lineReady)(JoinCounters(progress.counters));
        } else {
            // One separator is the common case, and spares a division for every segment.
            const std::vector<std::string>& between = *shape.recordSeparators;
            separator = between.size() == 1
                            ? between.front()
                            : between[static_cast<std::size_t>(progress.taken - 1) % between.size()];
        }
        const std::size_t pad =
            shape.width == 0
                ? 0
                : shape.width -
                      DisplayColumns(segment.data(), segment.data() + segment.size(), shape.width);
        const std::size_t size = separator.size() + segment.size() + pad;
        if (shape.quoteAgainst) {
            std::string& written = buffers.written;
            written.assign(separator);
            StringOut fieldOut{written};
            WriteField(fieldOut, segment, pad, *shape.quoteAgainst, false);
            if (progress.taken == 0) progress.emptyFirst = written.empty();
            out.Put(written.data(), written.size());
        } else if (size + kQuickCopy <= OutputFile::kCapacity) {
            // In one move, as a line of N segments: a short segment of the piece as a copy of a
            // fixed size (the bytes past it are written over by what comes next).
            char* d = out.Reserve(size + kQuickCopy);
            if (separator.size() == 1) {
                *d++ = separator[0];
            } else {
                d = std::copy(separator.begin(), separator.end(), d);
            }
            if (segment.size() <= kQuickCopy && segment.data() == position &&
                textEnd - position >= std::ptrdiff_t{kQuickCopy}) {
                std::memcpy(d, position, kQuickCopy);
                d += segment.size();
            } else {
                d = std::copy(segment.begin(), segment.end(), d);
            }
            out.Commit(std::fill_n(d, pad, ' '));
        } else {
            out.Put(separator.data(), separator.size());
            out.Put(segment.data(), segment.size());
            out.PutSpaces(pad);
        }
        ++progress.taken;
    }
    buffers.pending.clear();
    progress.written = 0;
}

// Puts one segment into the output with what goes around it. A segment that fits the buffer is
// assembled in place; a short one is moved as one or two fixed-size copies, which is cheaper
// than a copy of the exact length (the bytes past it are overwritten by what comes next). columns:
// the segment's display columns, as SegmentColumns counts them. Everything it updates is the
// caller's local, so the compiler can keep it in registers across the byte stores.
template <LineEnds kEnds>
inline void TakeSegment(const JoinPass::Shape& shape, JoinPass::Progress& progress, OutputFile& out,
                        const JoinPass::LineReady* lineReady, const char* position,
                        const char* segmentEnd, const char* textEnd, std::size_t columns) {
    constexpr std::string_view kLineEnd = kEnds == LineEnds::CR ? "\r\n" : "\n";
    if (shape.records != RecordRule::Lines) {
        return TakeRecordSegment(shape, progress, out, lineReady, kLineEnd, position, segmentEnd,
                                 textEnd);
    }
    if (shape.quoteAgainst) {
        return TakeField(shape, progress, out, lineReady, kLineEnd, position, segmentEnd);
    }
    const auto length = static_cast<std::size_t>(segmentEnd - position);
    // columns are counted only as far as the width.
    const std::size_t pad = shape.width == 0 ? 0 : shape.width - columns;
    const std::size_t room = shape.room + length + pad + kQuickCopy + 2;
    if (progress.written == 0 && room <= OutputFile::kCapacity) {
        if (progress.taken == 0) CountLine(shape, progress, lineReady);
        const JoinPass::Separator& separator = shape.before[progress.taken];
        const bool lineEnds = ++progress.taken == shape.count;
        if (lineEnds) progress.taken = 0;
        char* d = out.Reserve(room);
        std::memcpy(d, separator.start, JoinPass::Separator::kShort);
        if (separator.size > JoinPass::Separator::kShort) {
            std::memcpy(d, separator.text, separator.size);
        }
        d += separator.size;
        if (length <= kQuickCopy && textEnd - position >= std::ptrdiff_t{kQuickCopy}) {
            std::memcpy(d, position, kQuickCopy);
        } else if (length >= kQuickCopy && length <= 2 * kQuickCopy) {
            std::memcpy(d, position, kQuickCopy);  // and the last bytes, which may overlap
            std::memcpy(d + length - kQuickCopy, position + length - kQuickCopy, kQuickCopy);
        } else {
            std::memcpy(d, position, length);
        }
        d += length;
        // Short padding, the common case, as one fixed-size copy too: the room reserved holds it.
        if (pad <= kQuickCopy) {
            std::memcpy(d, kSpaces, kQuickCopy);
            d += pad;
        } else {
            d = std::fill_n(d, pad, ' ');
        }
        std::memcpy(d, kLineEnd.data(), kLineEnd.size());
        out.Commit(d + kLineEnd.size() * lineEnds);
        return;
    }
    // A long segment, or the end of one begun in an earlier piece: piece by piece.
    if (progress.written == 0) StartSegment(shape, progress, out, lineReady);
    out.Put(position, length);
    out.PutSpaces(pad);
    progress.written = 0;
    progress.columns = {};
    if (++progress.taken == shape.count) {
        progress.taken = 0;
        out.Put(kLineEnd.data(), kLineEnd.size());
    }
}

// What goes before each segment of a line: nothing before the first, then the delimiters in
// turn, or SpacePad's separator. texts gets each separator in use once (nothing too), and the
// separators point into it.
std::vector<JoinPass::Separator> Separators(const JoinOptions& options,
                                            const std::vector<JoinPass::Delimiter>& delimiters,
                                            std::vector<std::string>& texts) {
    std::vector<std::string> wanted(static_cast<std::size_t>(std::max(int{options.MultiLines}, 1)),
                                    options.SpacePad ? options.Separator : std::string());
    wanted[0].clear();
    for (std::size_t i = 1; i < wanted.size() && !delimiters.empty(); ++i) {
        wanted[i] = delimiters[(i - 1) % delimiters.size()];
    }
    for (const std::string& text : wanted) {
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    std::vector<JoinPass::Separator> before;
    for (const std::string& text : wanted) {
        JoinPass::Separator separator{};
        const std::string& kept = *std::find(texts.begin(), texts.end(), text);
        std::memcpy(separator.start, kept.data(),
                    std::min(kept.size(), JoinPass::Separator::kShort));
        separator.size = kept.size();
        separator.text = kept.data();
        before.push_back(separator);
    }
    return before;
}

// What goes between the segments of a record of any length, in turn: the delimiters, or
// SpacePad's separator, or nothing.
std::vector<std::string> RecordSeparators(const JoinOptions& options,
                                          const std::vector<JoinPass::Delimiter>& delimiters) {
    if (!delimiters.empty()) return delimiters;
    return {options.SpacePad ? options.Separator : std::string()};
}

std::size_t SeparatorRoom(const std::vector<JoinPass::Separator>& separators) {
    std::size_t room = JoinPass::Separator::kShort;
    for (const JoinPass::Separator& separator : separators) room = std::max(room, separator.size);
    return room;
}

// Walks every delimiter of the piece in order, a block of bytes at a time: the same segments as
// asking for one after another, with a single scan. kTallied: the blocks' display columns are
// tallied as they go, and a segment within them is measured by its ends.
template <LineEnds kEnds, bool kTallied>
[[gnu::always_inline]] inline const char* Scan(const JoinPass::Shape& shape,
                                               JoinPass::Progress& progressMade, OutputFile& out,
                                               const JoinPass::LineReady* lineReady,
                                               const char* begin, const char* end, bool last) {
    constexpr char kDelimiter = kEnds == LineEnds::CR ? '\r' : '\n';
    // Whether an LF follows a CR at the piece's very end is known only with the next piece.
    const char* const scanEnd = kEnds == LineEnds::CR && !last && begin < end ? end - 1 : end;
    JoinPass::Progress progress = progressMade;
    progress.asciiEnd = begin;
    const char* position = begin;
    ColumnTally tally(begin);
    std::int64_t startDeficit = 0;  // the tally's deficit where the segment begins
    auto take = [&](const char* at, bool tallied) {
        const char* const segmentEnd =
            kEnds == LineEnds::LF && at > position && at[-1] == '\r' ? at - 1 : at;
        std::size_t columns;
        if (kTallied && tallied) {
            // The first segment may have begun in an earlier piece, which the tally never saw.
            const std::int64_t deficit = tally.DeficitAt(at);
            columns = progress.written == 0 && tally.Vouches(position)
                          ? std::min(static_cast<std::size_t>(segmentEnd - position -
                                                              (deficit - startDeficit)),
                                     shape.width)
                          : SegmentColumns(shape, progress, position, segmentEnd, end);
            startDeficit = deficit;
        } else {
            columns = SegmentColumns(shape, progress, position, segmentEnd, end);
        }
        TakeSegment<kEnds>(shape, progress, out, lineReady, position, segmentEnd, end, columns);
        position = kEnds == LineEnds::CR ? at + 1 + (at + 1 < end && at[1] == '\n') : at + 1;
    };
    const char* block = begin;
    for (; static_cast<std::size_t>(scanEnd - block) >= kBlock; block += kBlock) {
        std::uint64_t bits = ByteBits(block, kDelimiter);
        if constexpr (kTallied) tally.Take(block, end);
        for (; bits != 0; bits &= bits - 1) take(block + std::countr_zero(bits), true);
    }
    for (const void* at;
         block < scanEnd && (at = std::memchr(block, kDelimiter, scanEnd - block));) {
        block = static_cast<const char*>(at);
        take(block, false);
        ++block;
    }
    // The segment that runs on into the next piece is written as far as it is sure: all but a
    // last CR, which may yet turn out to be a line end, and a character the piece's end cut
    // short, which is measured whole with the next piece.
    const char* const sure = !last && position < end && end[-1] == '\r'
                                 ? end - 1
                                 : (last ? end : CutCharacter(position, end));
    if (!last && position < sure && (shape.quoteAgainst || shape.records != RecordRule::Lines)) {
        shape.fields->pending.append(position, sure);
        progress.written += static_cast<std::size_t>(sure - position);
        position = sure;
    } else if (!last && position < sure) {
        if (progress.written == 0) StartSegment(shape, progress, out, lineReady);
        out.Put(position, static_cast<std::size_t>(sure - position));
        progress.written += static_cast<std::size_t>(sure - position);
        if (shape.width > 0) {
            progress.columns.Take(position, sure, shape.width);
        }
        position = sure;
    }
    progressMade = progress;
    return position;
}

// The scan with a ColumnTally, compiled to count the tally's bits in one step.
template <LineEnds kEnds>
PLAITREX_TALLY_TARGET const char* TalliedScan(const JoinPass::Shape& shape,
                                              JoinPass::Progress& progress, OutputFile& out,
                                              const JoinPass::LineReady* lineReady,
                                              const char* begin, const char* end, bool last) {
    return Scan<kEnds, true>(shape, progress, out, lineReady, begin, end, last);
}

}  // namespace

const char* JoinPass::Take(const char* begin, const char* end, bool last) {
    const LineReady* const lineReady = lineReady_ ? &lineReady_ : nullptr;
    const bool cr = lineEnds_ == LineEnds::CR;
    if (shape_.tallied) {
        return cr ? TalliedScan<LineEnds::CR>(shape_, progress_, out_, lineReady, begin, end, last)
                  : TalliedScan<LineEnds::LF>(shape_, progress_, out_, lineReady, begin, end, last);
    }
    return cr ? Scan<LineEnds::CR, false>(shape_, progress_, out_, lineReady, begin, end, last)
              : Scan<LineEnds::LF, false>(shape_, progress_, out_, lineReady, begin, end, last);
}

bool StartsRecord(const RecordPattern& pattern, std::string_view segment, std::int64_t number,
                  CancelFlag cancel) {
    try {
        return pattern.Matches(segment, cancel);
    } catch (const PatternTooCostly& failure) {
        throw PatternFailure(failure.what() + std::string(" on line ") + std::to_string(number));
    } catch (const std::runtime_error& failure) {
        throw PatternFailure("line " + std::to_string(number) + ": " + failure.what());
    }
}

std::vector<std::string> QuoteAgainst(const JoinOptions& options,
                                      const std::vector<JoinPass::Delimiter>& delimiters) {
    std::vector<std::string> chosen;
    if (delimiters.empty() && options.SpacePad && !options.Separator.empty()) {
        chosen.push_back(options.Separator);
    }
    for (const JoinPass::Delimiter& delimiter : delimiters) {
        if (!delimiter.empty()) chosen.push_back(delimiter);
    }
    return chosen;
}

JoinPass::JoinPass(const JoinOptions& options, OutputFile& out, LineReady lineReady,
                   const std::vector<Delimiter>& delimiters, CancelFlag cancel)
    : out_(out),
      lineReady_(std::move(lineReady)),
      separators_(Separators(options, delimiters, separatorTexts_)),
      quoteAgainst_(QuoteAgainst(options, delimiters)),
      recordSeparators_(RecordSeparators(options, delimiters)),
      recordStart_(options.Records == RecordRule::Start
                       ? std::optional<RecordPattern>(RecordPattern(options.RecordStart))
                       : std::nullopt),
      shape_{options.MultiLines,
             options.MinWidthOn && options.MinWidth > 0 ? static_cast<std::size_t>(options.MinWidth)
                                                        : 0,
             separators_.data(),
             SeparatorRoom(separators_),
             options.QuoteFields && !quoteAgainst_.empty() ? &quoteAgainst_ : nullptr,
             &fields_,
             options.Records,
             recordStart_ ? &*recordStart_ : nullptr,
             &recordSeparators_,
             cancel},
      lineEnds_(LineEndsOf(options)) {}

JoinCounters JoinPass::Finish(const char* rest, const char* end) {
    progress_.asciiEnd = rest;
    const LineReady* const lineReady = lineReady_ ? &lineReady_ : nullptr;
    auto take = [&](const char* position) {
        const std::size_t columns = SegmentColumns(shape_, progress_, position, end, end);
        if (lineEnds_ == LineEnds::CR) {
            TakeSegment<LineEnds::CR>(shape_, progress_, out_, lineReady, position, end, end,
                                      columns);
        } else {
            TakeSegment<LineEnds::LF>(shape_, progress_, out_, lineReady, position, end, end,
                                      columns);
        }
    };
    if (shape_.records != RecordRule::Lines) {  // the last record as it is, and no empty line
        if (rest < end || progress_.written > 0) take(rest);
        if (progress_.taken > 0) EndRecord(progress_, out_, lineEnds_ == LineEnds::CR ? "\r\n" : "\n");
        return progress_.counters;
    }
    if (rest < end || progress_.written > 0 || progress_.counters.LinesOut == 0) take(rest);
    while (progress_.taken != 0) take(end);
    return progress_.counters;
}

}  // namespace plaitrex
