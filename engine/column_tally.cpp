#include "engine/column_tally.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "engine/characters.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plaitrex {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// The width all 64 characters from first have, or -1 when they differ or one of them is
// one that may join an emoji sequence.
int BlockWidth(char32_t first) {
    const std::uint8_t width = PlaneColumns()[first];
    for (char32_t code = first; code < first + 64; ++code) {
        if (PlaneColumns()[code] != width || (width & kJoinsEmoji) != 0) return -1;
    }
    return width;
}

// A three-byte lead as of one width: the most common width of the blocks of 64 characters its
// second bytes begin, with the second bytes of the other blocks (and those no well-formed
// sequence has) as exceptions. The exceptions are rectangles of second bytes, a set of high
// halves by a set of low halves, for the rules that look them up by nibbles.
struct ThreeByteLead {
    struct Rectangle {
        std::uint16_t highs;  // bit h: second bytes 0x80 + 16 h to 0x8F + 16 h
        std::uint16_t lows;   // bit l: a second byte whose low half is l
    };

    explicit ThreeByteLead(unsigned lead) : lead(lead) {
        int widths[64];
        std::size_t counts[3] = {};
        for (unsigned second = 0; second < 64; ++second) {
            const bool wellFormed =
                !(lead == 0xE0 && second < 0x20) && !(lead == 0xED && second >= 0x20);
            widths[second] = wellFormed ? BlockWidth(((lead & 0x0Fu) << 12) | (second << 6)) : -1;
            if (widths[second] >= 0) ++counts[widths[second]];
        }
        width = counts[2] > counts[1] ? 2 : counts[1] > 0 ? 1 : 0;
        for (unsigned high = 0; high < 4; ++high) {
            std::uint16_t lows = 0;
            for (unsigned low = 0; low < 16; ++low) {
                if (widths[high * 16 + low] != static_cast<int>(width)) lows |= 1u << low;
            }
            if (lows == 0) continue;
            const auto same = std::find_if(exceptions.begin(), exceptions.end(),
                                           [&](const Rectangle& r) { return r.lows == lows; });
            if (same != exceptions.end()) {
                same->highs |= 1u << high;
            } else {
                exceptions.push_back({static_cast<std::uint16_t>(1u << high), lows});
            }
        }
    }
    unsigned lead;
    std::size_t width;  // 0: none of its blocks is of one width
    std::vector<Rectangle> exceptions;
};

// Which lead bytes begin characters of one width, by utf8proc, as flags looked up by a byte's
// high and low halves: narrow two-byte leads (C and D), narrow and wide three-byte leads (E).
// A three-byte lead is of one width but for the exceptions of its second byte, which up to 8
// rules find, looked up by the lead's low half and the second byte's halves; leads with the
// fewest exceptions are given rules first (CJK, kana, Hangul, fullwidth forms).
struct LeadClasses {
    // The wide flag is the high bit, which a byte's mask is made of at once; a byte of none of
    // the flags is of no class.
    static constexpr std::uint8_t kNarrowC = 1, kNarrowD = 2, kNarrowE = 4, kWideE = 0x80;

    LeadClasses() {
        high[0xC] = kNarrowC;
        high[0xD] = kNarrowD;
        high[0xE] = kNarrowE | kWideE;
        for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) {
            if (BlockWidth((lead & 0x1Fu) << 6) == 1) {
                low[lead & 0x0F] |= lead < 0xD0 ? kNarrowC : kNarrowD;
            }
        }
        std::vector<ThreeByteLead> leads;
        for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) leads.emplace_back(lead);
        std::stable_sort(leads.begin(), leads.end(), [](const auto& a, const auto& b) {
            return a.exceptions.size() < b.exceptions.size();
        });
        unsigned rules = 0;
        for (const ThreeByteLead& lead : leads) {
            if (lead.width == 0 || rules + lead.exceptions.size() > 8) continue;
            for (const ThreeByteLead::Rectangle& exception : lead.exceptions) {
                const auto rule = static_cast<std::uint8_t>(1u << rules++);
                ruleLead[lead.lead & 0x0F] |= rule;
                for (unsigned half = 0; half < 16; ++half) {
                    if (half < 4 && (exception.highs >> half & 1)) ruleHigh[8 + half] |= rule;
                    if (exception.lows >> half & 1) ruleLow[half] |= rule;
                }
            }
            low[lead.lead & 0x0F] |= lead.width == 1 ? kNarrowE : kWideE;
        }
    }
    alignas(16) std::uint8_t high[16] = {};
    alignas(16) std::uint8_t low[16] = {};
    alignas(16) std::uint8_t ruleLead[16] = {};
    alignas(16) std::uint8_t ruleHigh[16] = {};
    alignas(16) std::uint8_t ruleLow[16] = {};
    const std::uint8_t* plane = PlaneColumns();  // looked up once, not at every block
};

}  // namespace

struct ColumnTally::BlockMasks {
    std::uint64_t high = 0, continuation = 0, three = 0, uniform = 0, wide = 0;
    std::uint64_t exception = 0;  // a second byte that a rule finds after the byte before it
    bool invalid = false;         // a byte that begins no well-formed sequence of 3 bytes or less
};

namespace {

const LeadClasses& Classes() {
    static const LeadClasses classes;
    return classes;
}

// Bit i of each mask tells of byte i of the 64 at p: 16 bytes at a time by SSSE3, or 32 by
// AVX2 (ClassifyBytes32), the same steps.
__attribute__((target("ssse3"), always_inline)) inline ColumnTally::BlockMasks ClassifyBytes(
    const char* p, const LeadClasses& classes) {
    const auto table = [](const std::uint8_t* t) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    };
    const __m128i highTable = table(classes.high), lowTable = table(classes.low);
    const __m128i ruleLead = table(classes.ruleLead), ruleHigh = table(classes.ruleHigh),
                  ruleLow = table(classes.ruleLow);
    const __m128i nibble = _mm_set1_epi8(0x0F), zero = _mm_setzero_si128();
    const auto bits = [](__m128i v) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v)));
    };
    ColumnTally::BlockMasks masks;
    __m128i invalid = zero;
    __m128i before = zero;  // what is before the block is never a lead of a byte in it
    for (int i = 0; i < 64; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
        const __m128i low = _mm_and_si128(v, nibble);
        const __m128i cls =
            _mm_and_si128(_mm_shuffle_epi8(highTable, high), _mm_shuffle_epi8(lowTable, low));
        const __m128i previous = _mm_and_si128(_mm_alignr_epi8(v, before, 15), nibble);
        const __m128i rule = _mm_and_si128(
            _mm_shuffle_epi8(ruleLead, previous),
            _mm_and_si128(_mm_shuffle_epi8(ruleHigh, high), _mm_shuffle_epi8(ruleLow, low)));
        before = v;
        masks.high |= bits(v) << i;
        masks.continuation |= bits(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))) << i;
        masks.three |= bits(_mm_cmpeq_epi8(high, _mm_set1_epi8(0xE))) << i;
        invalid = _mm_or_si128(
            invalid,
            _mm_or_si128(_mm_cmpeq_epi8(high, nibble),
                         _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(-2)), _mm_set1_epi8(-64))));
        // Inverted below, once for the whole block.
        masks.uniform |= bits(_mm_cmpeq_epi8(cls, zero)) << i;
        masks.wide |= bits(cls) << i;
        masks.exception |= bits(_mm_cmpeq_epi8(rule, zero)) << i;
    }
    masks.uniform = ~masks.uniform;
    masks.exception = ~masks.exception;
    masks.invalid = _mm_movemask_epi8(invalid) != 0;
    return masks;
}

// A table of 16 bytes in both halves, as AVX2 looks up within each half; a mask's 32 bits.
__attribute__((target("avx2"), always_inline)) inline __m256i Table32(const std::uint8_t* t) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}
__attribute__((target("avx2"), always_inline)) inline std::uint64_t Bits32(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

__attribute__((target("avx2"), always_inline)) inline ColumnTally::BlockMasks ClassifyBytes32(
    const char* p, const LeadClasses& classes) {
    const __m256i highTable = Table32(classes.high), lowTable = Table32(classes.low);
    const __m256i ruleLead = Table32(classes.ruleLead), ruleHigh = Table32(classes.ruleHigh),
                  ruleLow = Table32(classes.ruleLow);
    const __m256i nibble = _mm256_set1_epi8(0x0F), zero = _mm256_setzero_si256();
    ColumnTally::BlockMasks masks;
    __m256i invalid = zero;
    __m256i before = zero;  // what is before the block is never a lead of a byte in it
    for (int i = 0; i < 64; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
        const __m256i low = _mm256_and_si256(v, nibble);
        const __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(highTable, high),
                                             _mm256_shuffle_epi8(lowTable, low));
        // The byte before each: AVX2 shifts within each half, so the halves are stitched first.
        const __m256i stitched = _mm256_permute2x128_si256(before, v, 0x21);
        const __m256i previous = _mm256_and_si256(_mm256_alignr_epi8(v, stitched, 15), nibble);
        const __m256i rule = _mm256_and_si256(_mm256_shuffle_epi8(ruleLead, previous),
                                              _mm256_and_si256(_mm256_shuffle_epi8(ruleHigh, high),
                                                               _mm256_shuffle_epi8(ruleLow, low)));
        before = v;
        masks.high |= Bits32(v) << i;
        masks.continuation |= Bits32(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v)) << i;
        masks.three |= Bits32(_mm256_cmpeq_epi8(high, _mm256_set1_epi8(0xE))) << i;
        invalid = _mm256_or_si256(
            invalid, _mm256_or_si256(_mm256_cmpeq_epi8(high, nibble),
                                     _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(-2)),
                                                       _mm256_set1_epi8(-64))));
        masks.uniform |= Bits32(_mm256_cmpeq_epi8(cls, zero)) << i;
        masks.wide |= Bits32(cls) << i;
        masks.exception |= Bits32(_mm256_cmpeq_epi8(rule, zero)) << i;
    }
    masks.uniform = ~masks.uniform;
    masks.exception = ~masks.exception;
    masks.invalid = _mm256_movemask_epi8(invalid) != 0;
    return masks;
}

// GCC 12's AVX-512 intrinsics begin from a vector left undefined on purpose, which it then
// reports as maybe used uninitialized.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// A table of 16 bytes in every quarter, as AVX-512 looks up within each.
__attribute__((target("avx512f"), always_inline)) inline __m512i Table64(const std::uint8_t* t) {
    return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}

// All 64 bytes at once by AVX-512, each mask made by a comparison of its own.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline ColumnTally::BlockMasks
ClassifyBytes64(const char* p, const LeadClasses& classes) {
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i v = _mm512_loadu_si512(p);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble);
    const __m512i low = _mm512_and_si512(v, nibble);
    const __m512i cls = _mm512_and_si512(_mm512_shuffle_epi8(Table64(classes.high), high),
                                         _mm512_shuffle_epi8(Table64(classes.low), low));
    // The byte before each (none before the block's first): each 16-byte lane is joined to the
    // lane before it, which the quadword shift brings beside it.
    const __m512i lanesBefore = _mm512_alignr_epi64(v, _mm512_setzero_si512(), 6);
    const __m512i previous = _mm512_and_si512(_mm512_alignr_epi8(v, lanesBefore, 15), nibble);
    const __m512i rule =
        _mm512_and_si512(_mm512_shuffle_epi8(Table64(classes.ruleLead), previous),
                         _mm512_and_si512(_mm512_shuffle_epi8(Table64(classes.ruleHigh), high),
                                          _mm512_shuffle_epi8(Table64(classes.ruleLow), low)));
    ColumnTally::BlockMasks masks;
    masks.high = _mm512_movepi8_mask(v);
    masks.continuation = _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(-64));
    masks.three = _mm512_cmpeq_epi8_mask(high, _mm512_set1_epi8(0xE));
    masks.invalid = (_mm512_cmpeq_epi8_mask(high, nibble) |
                     _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(-2)),
                                            _mm512_set1_epi8(-64))) != 0;
    masks.uniform = _mm512_test_epi8_mask(cls, cls);
    masks.wide = _mm512_movepi8_mask(cls);
    masks.exception = _mm512_test_epi8_mask(rule, rule);
    return masks;
}
#pragma GCC diagnostic pop

}  // namespace

bool ColumnTally::Available() {
    static const bool available =
        __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return available;
}

bool ColumnTally::Has(Lanes lanes) {
    switch (lanes) {
        case Lanes::k16:
            return Available();
        case Lanes::k32:
            return Available() && __builtin_cpu_supports("avx2");
        case Lanes::k64:
            return Available() && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw");
    }
    return false;
}

ColumnTally::Lanes ColumnTally::Widest() {
    static const Lanes widest = Has(Lanes::k64)   ? Lanes::k64
                                : Has(Lanes::k32) ? Lanes::k32
                                                  : Lanes::k16;
    return widest;
}

// Every follower of a sequence counts one column fewer than its byte, a wide lead one more;
// only the characters of leads whose widths differ are looked up one by one, and anything
// malformed leaves the block to DisplayColumns.
[[gnu::always_inline]] inline void ColumnTally::Count(const BlockMasks& masks, const char* p,
                                                      const char* end, const std::uint8_t* plane) {
    const std::uint64_t leads = masks.high & ~masks.continuation;
    const std::uint64_t three = leads & masks.three;
    const std::uint64_t followers = (leads << 1) | (three << 2) | carry_;
    carry_ = (leads >> 63) | (three >> 62);
    // A lead whose width is not the one of its class: one of no class, one whose second byte
    // is an exception, and a three-byte lead whose second byte is in the next block.
    const std::uint64_t other =
        leads & (~masks.uniform | (three & (masks.exception >> 1 | std::uint64_t{1} << 63)));
    // A sequence that the text's end cuts short is left to DisplayColumns, so that the loop
    // below may read three bytes of every character.
    const bool cut = (other >> (kBlock - 2)) != 0 && end - p < std::ptrdiff_t{kBlock + 2};
    bool regular = !masks.invalid && followers == masks.continuation && !cut;
    std::uint64_t fewer = masks.continuation, more = leads & masks.wide & ~other;
    // The bytes are known to be a lead and its followers: only E0's and ED's narrower second
    // byte is left to check. Without branches but the loop's own: the number of such leads in
    // a block varies too much to be foreseen.
    unsigned malformed = 0;
    for (std::uint64_t rest = regular ? other : 0; rest != 0; rest &= rest - 1) {
        const int bit = std::countr_zero(rest);
        const auto* const at = reinterpret_cast<const unsigned char*>(p) + bit;
        const unsigned b0 = at[0], b1 = at[1];
        const unsigned pair = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
        const unsigned triple = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (at[2] & 0x3Fu);
        const unsigned entry = plane[b0 >= 0xE0 ? triple : pair];
        const unsigned width = entry & ~unsigned{kJoinsEmoji};
        // A character that may join an emoji sequence leaves the block to DisplayColumns too.
        malformed |= ((b0 == 0xE0) & (b1 < 0xA0)) | ((b0 == 0xED) & (b1 > 0x9F)) | (entry >> 7);
        fewer |= std::uint64_t{width == 0} << bit;
        more |= std::uint64_t{width == 2} << bit;
    }
    if (!regular || malformed != 0) {
        irregularEnd_ = p + kBlock;
        carry_ = 0;
        fewer = more = 0;
    }
    fewer_ = fewer;
    more_ = more;
}
__attribute__((target("ssse3"))) void ColumnTally::Classify(const char* p, const char* end) {
    const LeadClasses& classes = Classes();
    Count(ClassifyBytes(p, classes), p, end, classes.plane);
}

__attribute__((target("avx2"))) void ColumnTally::Classify32(const char* p, const char* end) {
    const LeadClasses& classes = Classes();
    Count(ClassifyBytes32(p, classes), p, end, classes.plane);
}

__attribute__((target("avx512f,avx512bw,popcnt"))) void ColumnTally::Classify64(const char* p,
                                                                                const char* end) {
    const LeadClasses& classes = Classes();
    Count(ClassifyBytes64(p, classes), p, end, classes.plane);
}
#else
bool ColumnTally::Available() { return false; }
bool ColumnTally::Has(Lanes) { return false; }
ColumnTally::Lanes ColumnTally::Widest() { return Lanes::k16; }
void ColumnTally::Classify32(const char* p, const char* end) { Classify(p, end); }
void ColumnTally::Classify64(const char* p, const char* end) { Classify(p, end); }
void ColumnTally::Classify(const char* p, const char*) {
    irregularEnd_ = p + kBlock;
    carry_ = 0;
    fewer_ = more_ = 0;
}
#endif

}  // namespace plaitrex
