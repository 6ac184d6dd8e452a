// Rows of every N segments, as the segmenter hands them over.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_bits.h"
#include "engine/field_writer.h"
#include "engine/join.h"
#include "engine/join_options.h"
#include "engine/output_file.h"

namespace plaitrex {

// Owns the row being made: how many of its segments are written, and the counts. Each segment
// goes out with what goes before it (nothing before the first), padded to the width, and the
// Nth with the line end; the last row is completed with empty segments. Without quoting a
// segment that fits the buffer is assembled in place in a few fixed-size moves; with it, each
// segment goes through the field writer.
class LineRows {
public:
    static constexpr bool kCopied = true;  // see Segmenter
    static constexpr bool kBlocks = false;
    using LineReady = std::function<void(const JoinCounters&)>;

    // What goes before a segment of a row.
    struct Separator {
        static constexpr std::size_t kShort = 8;
        char start[kShort];  // its first bytes, zero after its end: one move writes a short one
        std::size_t size;    // 0: nothing at all
        const char* text;    // all its bytes
    };
    // What every row is made of; held by the pass, which the rows point to.
    struct Shape {
        std::int64_t count;
        std::size_t width;
        std::vector<Separator> before;  // before[i]: what goes before segment i of a row
        std::size_t room;               // the most bytes a separator takes in the buffer
    };

    // fields: the field writer of quoted segments, null without quoting.
    LineRows(const Shape& shape, OutputFile& out, const LineReady* lineReady, FieldWriter* fields)
        : shape_(&shape), out_(&out), lineReady_(lineReady), fields_(fields) {}

    template <LineEnds kEnds>
    void Whole(const char* position, const char* segmentEnd, const char* textEnd,
               std::size_t columns);
    template <LineEnds>
    void Part(const char* begin, const char* end, bool first) {
        if (first) Begin();
        Bytes(begin, end);
    }
    template <LineEnds kEnds>
    void Rest(const char* begin, const char* end, std::size_t columns) {
        Bytes(begin, end);
        End<kEnds>(columns);
    }
    // Completes the last row with empty segments; an empty text still gives one row.
    template <LineEnds kEnds>
    JoinCounters Finish() {
        if (counters_.LinesOut == 0 || taken_ != 0) {
            do Whole<kEnds>(nullptr, nullptr, nullptr, 0);
            while (taken_ != 0);
        }
        return counters_;
    }
    // Whether no segment was handed over yet.
    bool Untouched() const { return counters_.LinesOut == 0; }
    // Goes on from rows made elsewhere, in a row's first segment or between rows.
    void GoOn(const JoinCounters& counters) { counters_ = counters; }

private:
    static constexpr std::size_t kQuickCopy = 32;
    static constexpr char kSpaces[kQuickCopy + 1] = "                                ";

    // A new row is counted, whole, and reported before anything of it is written.
    void CountRow() {
        ++counters_.LinesOut;
        counters_.LinesIn += shape_->count;
        if (lineReady_) (*lineReady_)(counters_);
    }
    // What goes before the next segment, a new row counted first.
    const Separator& Next() {
        if (taken_ == 0) CountRow();
        return shape_->before[taken_];
    }
    // The segment is written: the row ends after the Nth.
    template <LineEnds kEnds>
    void Written() {
        constexpr std::string_view kLineEnd = kEnds == LineEnds::CR ? "\r\n" : "\n";
        if (++taken_ == shape_->count) {
            taken_ = 0;
            out_->Put(kLineEnd.data(), kLineEnd.size());
        }
    }
    // What comes before a segment written piece by piece.
    void Begin() {
        const Separator& separator = Next();
        if (fields_) {
            fields_->Begin({separator.text, separator.size});
        } else {
            out_->Put(separator.text, separator.size);
        }
    }
    void Bytes(const char* begin, const char* end) {
        if (fields_) {
            fields_->Bytes(begin, end, counters_.LinesIn - shape_->count + taken_ + 1);
        } else {
            out_->Put(begin, static_cast<std::size_t>(end - begin));
        }
    }
    template <LineEnds kEnds>
    void End(std::size_t columns) {
        if (fields_) {
            fields_->End(columns, shape_->count == 1);
        } else {
            out_->PutSpaces(shape_->width == 0 ? 0 : shape_->width - columns);
        }
        Written<kEnds>();
    }

    const Shape* shape_;
    OutputFile* out_;
    const LineReady* lineReady_;
    FieldWriter* fields_;
    std::int64_t taken_ = 0;  // segments of the current row so far
    JoinCounters counters_;
};

// A segment that fits the buffer is assembled in place; a short one is moved as one or two
// fixed-size copies, which is cheaper than a copy of the exact length (the bytes past it are
// overwritten by what comes next). columns: the segment's display columns, up to the width.
template <LineEnds kEnds>
[[gnu::always_inline]] inline void LineRows::Whole(const char* position, const char* segmentEnd,
                                                   const char* textEnd, std::size_t columns) {
    constexpr std::string_view kLineEnd = kEnds == LineEnds::CR ? "\r\n" : "\n";
    const auto length = static_cast<std::size_t>(segmentEnd - position);
    const std::size_t pad = shape_->width == 0 ? 0 : shape_->width - columns;
    const std::size_t room = shape_->room + length + pad + kQuickCopy + 2;
    if (fields_ == nullptr && room <= OutputFile::kCapacity) {
        const Separator& separator = Next();
        const bool lineEnds = ++taken_ == shape_->count;
        if (lineEnds) taken_ = 0;
        char* d = out_->Reserve(room);
        std::memcpy(d, separator.start, Separator::kShort);
        if (separator.size > Separator::kShort) std::memcpy(d, separator.text, separator.size);
        d += separator.size;
        if (length <= kQuickCopy && textEnd - position >= std::ptrdiff_t{kQuickCopy}) {
            std::memcpy(d, position, kQuickCopy);
        } else if (length >= kQuickCopy && length <= 2 * kQuickCopy) {
            std::memcpy(d, position, kQuickCopy);  // and the last bytes, which may overlap
            std::memcpy(d + length - kQuickCopy, position + length - kQuickCopy, kQuickCopy);
        } else if (length > 0) {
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
        out_->Filled(d + kLineEnd.size() * lineEnds);
        return;
    }
    if (fields_ != nullptr) {
        const Separator& separator = Next();
        fields_->Whole({separator.text, separator.size},
                       {position, static_cast<std::size_t>(segmentEnd - position)}, columns,
                       shape_->count == 1, static_cast<std::size_t>(textEnd - position));
        return Written<kEnds>();
    }
    // A long segment: piece by piece.
    Begin();
    Bytes(position, segmentEnd);
    End<kEnds>(columns);
}

// The rows of a block made in place by AVX-512 where the processor has it (and BMI2), when
// every separator is the same one byte: the line ends that end no row are the block's line ends
// but those whose number in the block falls on the row's Nth segment, picked out at once.
struct RowCycle {
    std::int64_t count;      // segments to a row
    std::uint64_t periodic;  // a bit at every multiple of count below 64
    char separator;
};
bool SeparatorBlocks();
// Makes the line ends of the 64-byte blocks from block on separators but those that end a row,
// up to the first block that holds a CR or ends past end; taken: the row's segments before the
// first block, updated; begun: the rows that begin in the blocks, added. Returns the first
// block not made and where the bytes after the last line end made begin (nothing for none).
struct SeparatedRun {
    char* stop;
    char* after;
};
SeparatedRun SeparateRun(char* block, const char* end, const RowCycle& cycle, std::int64_t& taken,
                         std::int64_t& begun);

// Rows made over the pieces they come from, which the caller lets them write over: under the
// LF rule, without a width or quotes, with separators of at most one byte, a row is never longer
// than the segments and line ends it is made of, and fits where they were. Where nothing is left
// out (a separator in place of each LF but the Nth, no CR dropped before an LF), a row is its
// text with those bytes changed, and nothing moves. The pass hands a piece's rows to the output
// from where it told them to begin (Into) up to Made(). Outside a piece (Into(nullptr)), and so
// for the empty segments that complete the last row, the bytes are put to the output.
class InPlaceRows {
public:
    static constexpr bool kCopied = true;  // see Segmenter
    static constexpr bool kBlocks = true;
    using LineReady = LineRows::LineReady;

    // Whether rows of that shape fit where their text was, under the LF rule.
    static bool Fit(const LineRows::Shape& shape, bool quoting) {
        return shape.width == 0 && !quoting &&
               std::all_of(
                   shape.before.begin(), shape.before.end(),
                   [](const LineRows::Separator& separator) { return separator.size <= 1; });
    }

    InPlaceRows(const LineRows::Shape& shape, OutputFile& out, const LineReady* lineReady)
        : shape_(&shape),
          out_(&out),
          lineReady_(lineReady),
          blocks_(!lineReady && std::all_of(shape.before.begin() + 1, shape.before.end(),
                                            [](const LineRows::Separator& separator) {
                                                return separator.size == 1;
                                            })),
          cycle_{shape.count, 0, blocks_ && shape.count > 1 ? shape.before[1].start[0] : '\n'} {
        for (std::int64_t at = 0; at < 64; at += shape.count)
            cycle_.periodic |= std::uint64_t{1} << at;
        wide_ = blocks_ && SeparatorBlocks() &&
                std::all_of(shape.before.begin() + 1, shape.before.end(),
                            [&](const LineRows::Separator& separator) {
                                return separator.start[0] == cycle_.separator;
                            });
    }

    void Into(char* begin) { made_ = begin; }
    char* Made() const { return made_; }
    std::int64_t Taken() const { return taken_; }
    const JoinCounters& Counters() const { return counters_; }

    template <LineEnds>
    void Whole(const char* position, const char* segmentEnd, const char*, std::size_t) {
        Start();
        Move(position, segmentEnd);
        End();
    }
    template <LineEnds>
    void Part(const char* begin, const char* end, bool first) {
        if (first) Start();
        Move(begin, end);
    }
    // The line ends of the blocks of kBlock bytes from block on, each block's at once, where
    // position, the segment's beginning, is where its row is made, and each segment is whole
    // in the blocks: the line ends are made separators but every Nth. Returns the first block
    // not taken, which may be block itself where the segments must go one by one (a
    // separator of no bytes, a CR that an LF may drop, a report for each row), and moves
    // position past the last line end taken.
    template <LineEnds kEnds>
    const char* Blocks(const char* block, const char* scanEnd, const char*& position) {
        if (kEnds != LineEnds::LF || !blocks_ || made_ != position) return block;
        if (position < block && block[-1] == '\r') return block;
        char* const into = made_ + (block - position);
        std::int64_t begun = 0;
        char* after = nullptr;
        if (wide_) {
            const SeparatedRun run =
                SeparateRun(into, into + (scanEnd - block), cycle_, taken_, begun);
            block += run.stop - into;
            after = run.after;
        } else {
            for (; static_cast<std::size_t>(scanEnd - block) >= kBlock; block += kBlock) {
                if (ByteBits(block, '\r') != 0) break;
                std::uint64_t ends = ByteBits(block, '\n');
                if (ends == 0) continue;
                char* const at = made_ + (block - position);
                after = at + 64 - std::countl_zero(ends);
                for (; ends != 0; ends &= ends - 1) {
                    begun += taken_ == 0;
                    if (++taken_ == shape_->count) {
                        taken_ = 0;
                    } else {
                        at[std::countr_zero(ends)] = shape_->before[taken_].start[0];
                    }
                }
            }
        }
        counters_.LinesOut += begun;
        counters_.LinesIn += begun * shape_->count;
        if (after != nullptr) {
            position += after - made_;
            made_ = after;
        }
        return block;
    }
    template <LineEnds>
    void Rest(const char* begin, const char* end, std::size_t) {
        Move(begin, end);
        End();
    }
    template <LineEnds>
    JoinCounters Finish() {
        made_ = nullptr;
        if (counters_.LinesOut == 0 || taken_ != 0) {
            do {
                Start();
                End();
            } while (taken_ != 0);
        }
        return counters_;
    }

private:
    // A new row is counted, whole, and reported before anything of it is written.
    void Start() {
        if (taken_ != 0) return;
        ++counters_.LinesOut;
        counters_.LinesIn += shape_->count;
        if (lineReady_) (*lineReady_)(counters_);
    }
    void Move(const char* begin, const char* end) {
        const auto n = static_cast<std::size_t>(end - begin);
        if (made_ == nullptr) return out_->Put(begin, n);
        if (made_ != begin) std::memmove(made_, begin, n);
        made_ += n;
    }
    // After a segment: the separator before the next one, or the line end after the Nth.
    void End() {
        char byte = '\n';
        if (++taken_ == shape_->count) {
            taken_ = 0;
        } else {
            const LineRows::Separator& next = shape_->before[taken_];
            if (next.size == 0) return;
            byte = next.start[0];
        }
        if (made_ == nullptr) return out_->Put(&byte, 1);
        *made_++ = byte;
    }

    const LineRows::Shape* shape_;
    OutputFile* out_;
    const LineReady* lineReady_;
    bool blocks_;  // every separator is one byte, and no row is reported
    RowCycle cycle_;
    bool wide_ = false;       // and the same byte, made in place by SeparateRun
    char* made_ = nullptr;    // where the next byte of the piece's rows goes
    std::int64_t taken_ = 0;  // segments of the current row so far
    JoinCounters counters_;
};

}  // namespace plaitrex
