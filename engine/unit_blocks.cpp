#include "engine/unit_blocks.h"

#include <bit>
#include <cstdint>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace plaitrex {

#ifdef __x86_64__
// GCC 12's AVX-512 intrinsics begin from a vector left undefined on purpose, which it then
// reports as maybe used uninitialized.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define PLAITREX_UNITS_TARGET \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt")))

bool UnitBlocks() {
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
    return has;
}

namespace {

// UTF-16 units with their two bytes swapped: big-endian to little and back.
PLAITREX_UNITS_TARGET __m256i SwapBytes(__m256i units) {
    return _mm256_or_si256(_mm256_slli_epi16(units, 8), _mm256_srli_epi16(units, 8));
}
PLAITREX_UNITS_TARGET __m512i SwapBytes(__m512i units) {
    return _mm512_or_si512(_mm512_slli_epi16(units, 8), _mm512_srli_epi16(units, 8));
}

// Which of 32 bytes, each in a unit of its own, are followers in UTF-8 (10xxxxxx).
PLAITREX_UNITS_TARGET std::uint64_t Followers(__m512i bytes) {
    return _mm512_cmpeq_epi16_mask(_mm512_and_si512(bytes, _mm512_set1_epi16(0xC0)),
                                   _mm512_set1_epi16(0x80));
}

}  // namespace

// Units below U+0800, as whole languages' letters are, go 32 at a time: each made two bytes,
// its lead and one follower, or one for ASCII. Others go 16 at a time: each made three bytes,
// its lead and two followers of six bits, in a lane of four. Of each unit's bytes as many are
// kept as its code needs, and the kept bytes are moved together.
PLAITREX_UNITS_TARGET BlocksDone Utf16ToUtf8Blocks(const char* p, const char* end, char* to,
                                                   bool big) {
    const __m512i six = _mm512_set1_epi32(0x3F), follower = _mm512_set1_epi32(0x80);
    for (;;) {
        if (end - p >= 64) {
            __m512i units = _mm512_loadu_si512(p);
            if (big) units = SwapBytes(units);
            if (_mm512_cmplt_epu16_mask(units, _mm512_set1_epi16(0x800)) == 0xFFFFFFFF) {
                const __mmask32 two = _mm512_cmpge_epu16_mask(units, _mm512_set1_epi16(0x80));
                const __m512i ofTwo = _mm512_or_si512(
                    _mm512_or_si512(_mm512_set1_epi16(0xC0), _mm512_srli_epi16(units, 6)),
                    _mm512_slli_epi16(
                        _mm512_or_si512(_mm512_and_si512(units, _mm512_set1_epi16(0x3F)),
                                        _mm512_set1_epi16(0x80)),
                        8));
                const __m512i kept =
                    _mm512_mask_mov_epi16(_mm512_set1_epi16(0x80), two, _mm512_set1_epi16(-0x7F80));
                const __mmask64 keep = _mm512_movepi8_mask(kept);
                const __m512i bytes = _mm512_mask_mov_epi16(units, two, ofTwo);
                _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, bytes));
                to += std::popcount(keep);
                p += 64;
                continue;
            }
        }
        if (end - p < 32) break;
        __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if (big) units = SwapBytes(units);
        if (_mm256_cmplt_epu16_mask(units, _mm256_set1_epi16(0x80)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_cvtepi16_epi8(units));
            to += 16;
            p += 32;
            continue;
        }
        const __m256i surrogateBits = _mm256_and_si256(units, _mm256_set1_epi16(-0x800));
        if (_mm256_cmpeq_epi16_mask(surrogateBits, _mm256_set1_epi16(-0x2800)) != 0) break;
        const __m512i u = _mm512_cvtepu16_epi32(units);
        const __mmask16 two = _mm512_cmpge_epu32_mask(u, _mm512_set1_epi32(0x80));
        const __mmask16 three = _mm512_cmpge_epu32_mask(u, _mm512_set1_epi32(0x800));
        const __m512i last = _mm512_or_si512(_mm512_and_si512(u, six), follower);
        const __m512i middle =
            _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(u, 6), six), follower);
        const __m512i ofTwo =
            _mm512_or_si512(_mm512_or_si512(_mm512_set1_epi32(0xC0), _mm512_srli_epi32(u, 6)),
                            _mm512_slli_epi32(last, 8));
        const __m512i ofThree = _mm512_or_si512(
            _mm512_or_si512(_mm512_set1_epi32(0xE0), _mm512_srli_epi32(u, 12)),
            _mm512_or_si512(_mm512_slli_epi32(middle, 8), _mm512_slli_epi32(last, 16)));
        const __m512i bytes =
            _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(u, two, ofTwo), three, ofThree);
        __m512i kept = _mm512_set1_epi32(0x80);
        kept = _mm512_mask_mov_epi32(kept, two, _mm512_set1_epi32(0x8080));
        kept = _mm512_mask_mov_epi32(kept, three, _mm512_set1_epi32(0x808080));
        const __mmask64 keep = _mm512_movepi8_mask(kept);
        _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, bytes));
        to += std::popcount(keep);
        p += 32;
    }
    return {p, to};
}

// Takes the UTF-8 characters from p on, one to three bytes each, 32 bytes at a time while 34
// are left, up to the first block that holds another: take.Ascii(bytes) a block of ASCII,
// each byte in a unit of its own, and take.Codes(codes, leads) the codes of another, which
// stand in the units where their characters begin (leads); either may refuse the block.
// Returns where the characters taken end.
//
// Every byte is read as the lead of a character of one, two and three bytes, with the two
// bytes after it, and its code kept where the bytes are well-formed. The followers of a
// character begun at a block's end are the next block's first bytes (carried), looked at with
// the block that began it.
template <class Take>
PLAITREX_UNITS_TARGET inline const char* Utf8Blocks(const char* p, const char* end, Take& take) {
    const __m512i six = _mm512_set1_epi16(0x3F);
    std::uint64_t carried = 0;  // bits 0 and 1: the block's bytes that the one before took
    for (; end - p >= 34; p += 32) {
        const __m512i b0 =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
        const std::uint64_t ascii = _mm512_cmplt_epu16_mask(b0, _mm512_set1_epi16(0x80));
        if (ascii == 0xFFFFFFFF && carried == 0) {
            if (!take.Ascii(b0)) break;
            continue;
        }
        const __m512i b1 =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)));
        const __m512i b2 =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)));
        // the followers among the block's 32 bytes and the two after them
        const std::uint64_t continuation =
            Followers(b0) | (Followers(b1) >> 31 << 32) | (Followers(b2) >> 31 << 33);
        const std::uint64_t two = _mm512_mask_cmplt_epu16_mask(
            _mm512_cmpge_epu16_mask(b0, _mm512_set1_epi16(0xC2)), b0, _mm512_set1_epi16(0xE0));
        const std::uint64_t three = _mm512_mask_cmplt_epu16_mask(
            _mm512_cmpge_epu16_mask(b0, _mm512_set1_epi16(0xE0)), b0, _mm512_set1_epi16(0xF0));
        // C0, C1 and F0 to FF begin no character of three bytes or less. Every byte after a
        // lead is a follower, and no other byte of the block is; of the two after the block,
        // a follower that is not a character's of the block may be one begun after it.
        const std::uint64_t expected = (two | three) << 1 | three << 2 | carried;
        if (((ascii | two | three | continuation) & 0xFFFFFFFF) != 0xFFFFFFFF ||
            ((expected ^ continuation) & (0xFFFFFFFF | expected)) != 0) {
            break;
        }
        const __m512i ofTwo =
            _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(b0, _mm512_set1_epi16(0x1F)), 6),
                            _mm512_and_si512(b1, six));
        const __m512i ofThree =
            _mm512_or_si512(_mm512_slli_epi16(b0, 12),
                            _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(b1, six), 6),
                                            _mm512_and_si512(b2, six)));
        // Of three bytes, an overlong form or a surrogate is not well-formed.
        const auto threes = static_cast<__mmask32>(three);
        const __mmask32 overlong =
            _mm512_mask_cmplt_epu16_mask(threes, ofThree, _mm512_set1_epi16(0x800));
        const __mmask32 surrogate = _mm512_mask_cmpeq_epi16_mask(
            threes, _mm512_and_si512(ofThree, _mm512_set1_epi16(-0x800)),
            _mm512_set1_epi16(-0x2800));
        if ((overlong | surrogate) != 0) break;
        const __m512i codes = _mm512_mask_mov_epi16(
            _mm512_mask_mov_epi16(b0, static_cast<__mmask32>(two), ofTwo), threes, ofThree);
        if (!take.Codes(codes, static_cast<__mmask32>(ascii | two | three))) break;
        carried = expected >> 32;
    }
    return p + std::popcount(carried);
}

// Units written at to, 64 bytes stored for every 32 bytes of UTF-8.
struct ToUnits {
    char* to;
    bool big;

    PLAITREX_UNITS_TARGET bool Ascii(__m512i bytes) {
        _mm512_storeu_si512(to, big ? _mm512_slli_epi16(bytes, 8) : bytes);
        to += 64;
        return true;
    }
    PLAITREX_UNITS_TARGET bool Codes(__m512i codes, __mmask32 leads) {
        if (big) codes = SwapBytes(codes);
        _mm512_storeu_si512(to, _mm512_maskz_compress_epi16(leads, codes));
        to += 2 * std::popcount(leads);
        return true;
    }
};

// A code page's bytes written at to, 32 stored for every 32 bytes of UTF-8; a block with a
// character the page has no byte for is refused.
struct ToPage {
    char* to;
    const std::int16_t* byteOf;
    bool asciiSame;

    PLAITREX_UNITS_TARGET bool Ascii(__m512i bytes) {
        if (!asciiSame) return Codes(bytes, 0xFFFFFFFF);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm512_cvtepi16_epi8(bytes));
        to += 32;
        return true;
    }
    PLAITREX_UNITS_TARGET bool Codes(__m512i codes, __mmask32 leads) {
        // each code's entry, two bytes, read as the low half of four
        const __m512i low =
            _mm512_i32gather_epi32(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(codes)), byteOf, 2);
        const __m512i high = _mm512_i32gather_epi32(
            _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(codes, 1)), byteOf, 2);
        const __m512i none = _mm512_set1_epi32(0xFFFF);
        const auto missing =
            static_cast<__mmask32>(_mm512_cmpeq_epi32_mask(_mm512_and_si512(low, none), none)) |
            static_cast<__mmask32>(_mm512_cmpeq_epi32_mask(_mm512_and_si512(high, none), none))
                << 16;
        if ((missing & leads) != 0) return false;
        const __m256i bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm512_cvtepi32_epi8(low)), _mm512_cvtepi32_epi8(high), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_maskz_compress_epi8(leads, bytes));
        to += std::popcount(leads);
        return true;
    }
};

PLAITREX_UNITS_TARGET BlocksDone Utf8ToUtf16Blocks(const char* p, const char* end, char* to,
                                                   bool big) {
    ToUnits units{to, big};
    const char* const taken = Utf8Blocks(p, end, units);
    return {taken, units.to};
}

PLAITREX_UNITS_TARGET BlocksDone Utf8ToPageBlocks(const char* p, const char* end, char* to,
                                                  const std::int16_t* byteOf, bool asciiSame) {
    ToPage page{to, byteOf, asciiSame};
    const char* const taken = Utf8Blocks(p, end, page);
    return {taken, page.to};
}
// Each byte's lead, follower and length looked up 64 at a time, then each byte made a unit of
// two bytes, of which as many are kept as its character needs.
PLAITREX_UNITS_TARGET BlocksDone PageToUtf8Blocks(const char* p, const char* end, char* to,
                                                  const PageHigh& high) {
    const __m512i leadLow = _mm512_load_si512(high.lead);
    const __m512i leadHigh = _mm512_load_si512(high.lead + 64);
    const __m512i followerLow = _mm512_load_si512(high.follower);
    const __m512i followerHigh = _mm512_load_si512(high.follower + 64);
    const __m512i lengthLow = _mm512_load_si512(high.length);
    const __m512i lengthHigh = _mm512_load_si512(high.length + 64);
    for (; end - p >= 64; p += 64) {
        const __m512i bytes = _mm512_loadu_si512(p);
        const __mmask64 above = _mm512_movepi8_mask(bytes);
        if (above == 0) {
            _mm512_storeu_si512(to, bytes);
            to += 64;
            continue;
        }
        // the tables are indexed by each byte's low 7 bits
        const __m512i length = _mm512_permutex2var_epi8(lengthLow, bytes, lengthHigh);
        const __mmask64 two = _mm512_mask_cmpeq_epi8_mask(above, length, _mm512_set1_epi8(2));
        const __mmask64 one = _mm512_mask_cmpeq_epi8_mask(above, length, _mm512_set1_epi8(1));
        if ((two | one) != above) break;
        const __m512i lead =
            _mm512_mask_mov_epi8(bytes, above, _mm512_permutex2var_epi8(leadLow, bytes, leadHigh));
        const __m512i follower = _mm512_permutex2var_epi8(followerLow, bytes, followerHigh);
        for (int half = 0; half < 2; ++half) {
            const __m512i units = _mm512_or_si512(
                _mm512_cvtepu8_epi16(half == 0 ? _mm512_castsi512_si256(lead)
                                               : _mm512_extracti64x4_epi64(lead, 1)),
                _mm512_slli_epi16(
                    _mm512_cvtepu8_epi16(half == 0 ? _mm512_castsi512_si256(follower)
                                                   : _mm512_extracti64x4_epi64(follower, 1)),
                    8));
            const auto twos = static_cast<__mmask32>(two >> (32 * half));
            const __m512i kept =
                _mm512_mask_mov_epi16(_mm512_set1_epi16(0x80), twos, _mm512_set1_epi16(-0x7F80));
            const __mmask64 keep = _mm512_movepi8_mask(kept);
            _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, units));
            to += std::popcount(keep);
        }
    }
    return {p, to};
}
#pragma GCC diagnostic pop
#else
bool UnitBlocks() { return false; }
BlocksDone Utf16ToUtf8Blocks(const char* p, const char*, char* to, bool) { return {p, to}; }
BlocksDone Utf8ToUtf16Blocks(const char* p, const char*, char* to, bool) { return {p, to}; }
BlocksDone Utf8ToPageBlocks(const char* p, const char*, char* to, const std::int16_t*, bool) {
    return {p, to};
}
BlocksDone PageToUtf8Blocks(const char* p, const char*, char* to, const PageHigh&) {
    return {p, to};
}
#endif

}  // namespace plaitrex
