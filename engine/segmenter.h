// Cuts a text, handed over a piece at a time, into segments, and hands each to the rows being
// made.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/byte_bits.h"
#include "engine/characters.h"
#include "engine/column_tally.h"
#include "engine/join_options.h"
#include "engine/line_ends.h"

namespace plaitrex {

// Owns what a segment carries from one piece of the text to the next: how many of its bytes
// were handed on already, and their display columns (a cluster a piece's end cuts short is
// measured whole with the next piece); its caller hands the bytes the piece's end leaves
// undecided (a last CR, which an LF may follow, and a character cut short) over again in front
// of the next piece. Measures each segment's columns up to the width: by its length where the
// text ahead is ASCII, by a ColumnTally where the processor allows, or character by character.
//
// Rows take what it cuts, each call for one segment or part of one:
//   Whole<kEnds>(begin, end, textEnd, columns)  a segment that began in this piece; the bytes
//                                               up to textEnd may be read past its end;
//   Part<kEnds>(begin, end, first)              bytes of a segment that runs on into the next
//                                               piece (first: its first ones);
//   Rest<kEnds>(begin, end, columns)            the end of a segment begun in an earlier piece,
//                                               which may be no bytes at all.
// Rows whose kCopied is set are copied in for each piece and back after (see CopiedCut); rows
// whose kBlocks is set may take the line ends of blocks at once:
//   Blocks<kEnds>(block, scanEnd, position)     returns the first block not taken, which then
//                                               goes one segment at a time, and moves position
//                                               to where the segment after the last begins.
class Segmenter {
public:
    explicit Segmenter(std::size_t width)
        : width_(width), tallied_(width > 0 && ColumnTally::Available()) {}

    // last: no piece follows, so a CR at the very end of this one ends its segment. Returns
    // where the bytes to hand over again begin.
    template <class Rows>
    const char* Take(Rows& rows, LineEnds lineEnds, const char* begin, const char* end, bool last);
    // The rest as the last segment, if there is any of it.
    template <class Rows>
    void Finish(Rows& rows, LineEnds lineEnds, const char* rest, const char* end);

private:
    template <LineEnds kEnds, bool kTallied, class Rows>
    const char* Cut(Rows& rows, const char* begin, const char* end, bool last);
    template <LineEnds kEnds, bool kTallied, class Rows>
    const char* CopiedCut(Rows& rows, const char* begin, const char* end, bool last);
    template <LineEnds kEnds, class Rows>
    const char* TalliedCut(Rows& rows, const char* begin, const char* end, bool last);
    std::size_t Columns(const char* begin, const char* end, const char* textEnd);
    std::size_t MeasureColumns(const char* begin, std::size_t length, const char* textEnd);

    std::size_t width_;
    bool tallied_;
    std::size_t written_ = 0;  // bytes of the segment running on, handed to the rows
    ColumnCounter columns_;    // their display columns, counted up to the width
    // Where the ASCII text found ahead of the segment ends, within the piece being taken.
    const char* asciiEnd_ = nullptr;
};

// The display columns of a segment that is not within the ASCII text found ahead: looks
// further ahead, and measures a segment with bytes above 127. Kept out of line, so that the loop
// around it stays small.
[[gnu::noinline]] inline std::size_t Segmenter::MeasureColumns(const char* position,
                                                               std::size_t length,
                                                               const char* textEnd) {
    constexpr std::ptrdiff_t kAsciiStretch = std::ptrdiff_t{1} << 16;
    const char* const segmentEnd = position + length;
    if (position >= asciiEnd_) {
        asciiEnd_ = AsciiEnd(
            position, textEnd - position > kAsciiStretch ? position + kAsciiStretch : textEnd);
        if (segmentEnd <= asciiEnd_) return std::min(length, width_);
    }
    return DisplayColumns(position, segmentEnd, width_);
}

// The display columns of a segment, counted up to the width (none without one). Most text has
// no byte above 127: how far the text ahead is ASCII is looked up a stretch at a time, and a
// segment within that stretch is measured by its length. The end of a segment begun in an
// earlier piece is counted on from where that piece left off.
inline std::size_t Segmenter::Columns(const char* position, const char* segmentEnd,
                                      const char* textEnd) {
    if (width_ == 0) return 0;
    if (written_ > 0) {
        columns_.Take(position, segmentEnd, width_);
        return std::min(columns_.Columns(), width_);
    }
    const auto length = static_cast<std::size_t>(segmentEnd - position);
    if (segmentEnd <= asciiEnd_) return std::min(length, width_);
    return MeasureColumns(position, length, textEnd);
}

// Walks every line end of the piece in order, a block of bytes at a time: the same segments as
// asking for one after another, with a single scan. kTallied: the blocks' display columns are
// tallied as they go, and a segment within them is measured by its ends.
template <LineEnds kEnds, bool kTallied, class Rows>
[[gnu::always_inline]] inline const char* Segmenter::Cut(Rows& rows, const char* begin,
                                                         const char* end, bool last) {
    constexpr char kLineEnd = LineEndByte(kEnds);
    // Whether an LF follows a CR at the piece's very end is known only with the next piece.
    const char* const scanEnd = kEnds == LineEnds::CR && !last && begin < end ? end - 1 : end;
    asciiEnd_ = begin;
    const char* position = begin;
    ColumnTally tally(begin);
    std::int64_t startDeficit = 0;  // the tally's deficit where the segment begins
    auto take = [&](const char* at, bool tallied) {
        const char* const segmentEnd = SegmentEnd(kEnds, position, at);
        std::size_t columns;
        if (kTallied && tallied) {
            // The first segment may have begun in an earlier piece, which the tally never saw.
            const std::int64_t deficit = tally.DeficitAt(at);
            columns = written_ == 0 && tally.Vouches(position)
                          ? std::min(static_cast<std::size_t>(segmentEnd - position -
                                                              (deficit - startDeficit)),
                                     width_)
                          : Columns(position, segmentEnd, end);
            startDeficit = deficit;
        } else {
            columns = Columns(position, segmentEnd, end);
        }
        if (written_ == 0) {
            rows.template Whole<kEnds>(position, segmentEnd, end, columns);
        } else {
            rows.template Rest<kEnds>(position, segmentEnd, columns);
            written_ = 0;
            columns_ = {};
        }
        position = AfterLineEnd(kEnds, at, end);
    };
    const char* block = begin;
    for (; static_cast<std::size_t>(scanEnd - block) >= kBlock; block += kBlock) {
        if constexpr (Rows::kBlocks && !kTallied) {
            if (written_ == 0) {
                block = rows.template Blocks<kEnds>(block, scanEnd, position);
                if (static_cast<std::size_t>(scanEnd - block) < kBlock) break;
            }
        }
        std::uint64_t bits = ByteBits(block, kLineEnd);
        if constexpr (kTallied) tally.Take(block, end);
        for (; bits != 0; bits &= bits - 1) take(block + std::countr_zero(bits), true);
    }
    for (const void* at; block < scanEnd && (at = std::memchr(block, kLineEnd, scanEnd - block));) {
        block = static_cast<const char*>(at);
        take(block, false);
        ++block;
    }
    // The segment that runs on into the next piece goes on as far as it is sure: all but a
    // last CR, which may yet turn out to be a line end, and a character the piece's end cut
    // short, which is measured whole with the next piece.
    const char* const sure = !last && position < end && end[-1] == '\r'
                                 ? end - 1
                                 : (last ? end : CutCharacter(position, end));
    if (!last && position < sure) {
        rows.template Part<kEnds>(position, sure, written_ == 0);
        written_ += static_cast<std::size_t>(sure - position);
        if (width_ > 0) columns_.Take(position, sure, width_);
        position = sure;
    }
    return position;
}

// The segmenter itself, and rows whose kCopied is set, are copied in for the piece and back
// after: what the loop updates is then its own, and stays in registers across the byte stores.
template <LineEnds kEnds, bool kTallied, class Rows>
[[gnu::always_inline]] inline const char* Segmenter::CopiedCut(Rows& rows, const char* begin,
                                                               const char* end, bool last) {
    Segmenter self = *this;
    const char* rest;
    if constexpr (Rows::kCopied) {
        Rows local = rows;
        rest = self.Cut<kEnds, kTallied>(local, begin, end, last);
        rows = local;
    } else {
        rest = self.Cut<kEnds, kTallied>(rows, begin, end, last);
    }
    *this = self;
    return rest;
}

// The cut with a ColumnTally, compiled to count the tally's bits in one step.
template <LineEnds kEnds, class Rows>
PLAITREX_TALLY_TARGET const char* Segmenter::TalliedCut(Rows& rows, const char* begin,
                                                        const char* end, bool last) {
    return CopiedCut<kEnds, true>(rows, begin, end, last);
}

template <class Rows>
const char* Segmenter::Take(Rows& rows, LineEnds lineEnds, const char* begin, const char* end,
                            bool last) {
    const bool cr = lineEnds == LineEnds::CR;
    if (tallied_) {
        return cr ? TalliedCut<LineEnds::CR>(rows, begin, end, last)
                  : TalliedCut<LineEnds::LF>(rows, begin, end, last);
    }
    return cr ? CopiedCut<LineEnds::CR, false>(rows, begin, end, last)
              : CopiedCut<LineEnds::LF, false>(rows, begin, end, last);
}

template <class Rows>
void Segmenter::Finish(Rows& rows, LineEnds lineEnds, const char* rest, const char* end) {
    asciiEnd_ = rest;
    const std::size_t columns = Columns(rest, end, end);
    const bool cr = lineEnds == LineEnds::CR;
    if (written_ > 0) {
        cr ? rows.template Rest<LineEnds::CR>(rest, end, columns)
           : rows.template Rest<LineEnds::LF>(rest, end, columns);
    } else if (rest < end) {
        cr ? rows.template Whole<LineEnds::CR>(rest, end, end, columns)
           : rows.template Whole<LineEnds::LF>(rest, end, end, columns);
    }
    written_ = 0;
    columns_ = {};
}

}  // namespace plaitrex
