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
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt,bmi2")))

bool UnitBlocks() {
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt") &&
        __builtin_cpu_supports("bmi2");
    return has;
}

namespace {

// UTF-16 units with their two bytes swapped: big-endian to little and back.
PLAITREX_UNITS_TARGET __m512i SwapBytes(__m512i units) {
    return _mm512_or_si512(_mm512_slli_epi16(units, 8), _mm512_srli_epi16(units, 8));
}

}  // namespace

// 32 units at a time. Where all are below U+0800, as whole languages' letters are, each is
// made two bytes, its lead and one follower, or one for ASCII. Otherwise each is made its lead
// and the byte after it in its own unit and its third byte in another, the two put together in
// lanes of four bytes, 16 units to a vector. Of each unit's bytes as many are kept as its code
// needs, and the kept bytes are moved together.
PLAITREX_UNITS_TARGET BlocksDone Utf16ToUtf8Blocks(const char* p, const char* end, char* to,
                                                   bool big) {
    const __m512i six = _mm512_set1_epi16(0x3F), follower = _mm512_set1_epi16(0x80);
    // The lanes of four bytes: a unit's first two bytes, then its third, for units 0-15 and
    // 16-31 (an index from 32 on takes the second vector's unit).
    alignas(64) static constexpr std::uint16_t kLanes[2][32] = {
        {0, 32, 1, 33, 2,  34, 3,  35, 4,  36, 5,  37, 6,  38, 7,  39,
         8, 40, 9, 41, 10, 42, 11, 43, 12, 44, 13, 45, 14, 46, 15, 47},
        {16, 48, 17, 49, 18, 50, 19, 51, 20, 52, 21, 53, 22, 54, 23, 55,
         24, 56, 25, 57, 26, 58, 27, 59, 28, 60, 29, 61, 30, 62, 31, 63}};
    const __m512i lanes[2] = {_mm512_load_si512(kLanes[0]), _mm512_load_si512(kLanes[1])};
    for (; end - p >= 64; p += 64) {
        __m512i units = _mm512_loadu_si512(p);
        if (big) units = SwapBytes(units);
        const __mmask32 ascii = _mm512_cmplt_epu16_mask(units, _mm512_set1_epi16(0x80));
        if (ascii == 0xFFFFFFFF) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm512_cvtepi16_epi8(units));
            to += 32;
            continue;
        }
        const __mmask32 two = ~ascii;  // two bytes or three
        const __m512i sixUp = _mm512_srli_epi16(units, 6);
        const __m512i last = _mm512_or_si512(_mm512_and_si512(units, six), follower);
        const __mmask32 three = _mm512_cmpge_epu16_mask(units, _mm512_set1_epi16(0x800));
        if (three == 0) {
            const __m512i ofTwo = _mm512_or_si512(_mm512_or_si512(_mm512_set1_epi16(0xC0), sixUp),
                                                  _mm512_slli_epi16(last, 8));
            const std::uint64_t keep = 0x5555555555555555 | _pdep_u64(two, 0xAAAAAAAAAAAAAAAA);
            const __m512i bytes = _mm512_mask_mov_epi16(units, two, ofTwo);
            _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, bytes));
            to += std::popcount(keep);
            continue;
        }
        const __m512i surrogateBits = _mm512_and_si512(units, _mm512_set1_epi16(-0x800));
        if (_mm512_cmpeq_epi16_mask(surrogateBits, _mm512_set1_epi16(-0x2800)) != 0) break;
        const __m512i middle = _mm512_or_si512(_mm512_and_si512(sixUp, six), follower);
        const __m512i lead = _mm512_mask_mov_epi16(
            _mm512_mask_mov_epi16(units, two, _mm512_or_si512(sixUp, _mm512_set1_epi16(0xC0))),
            three, _mm512_or_si512(_mm512_srli_epi16(units, 12), _mm512_set1_epi16(0xE0)));
        const __m512i second =
            _mm512_mask_mov_epi16(_mm512_maskz_mov_epi16(two, last), three, middle);
        const __m512i firstTwo = _mm512_or_si512(lead, _mm512_slli_epi16(second, 8));
        const __m512i third = _mm512_maskz_mov_epi16(three, last);
        for (int half = 0; half < 2; ++half) {
            const __m512i bytes = _mm512_permutex2var_epi16(firstTwo, lanes[half], third);
            const std::uint64_t keep = 0x1111111111111111 |
                                       _pdep_u64(two >> 16 * half & 0xFFFF, 0x2222222222222222) |
                                       _pdep_u64(three >> 16 * half & 0xFFFF, 0x4444444444444444);
            _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, bytes));
            to += std::popcount(keep);
        }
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
    const auto follows = [](char byte) -> std::uint64_t { return (byte & 0xC0) == 0x80; };
    std::uint64_t carried = 0;  // bits 0 and 1: the block's bytes that the one before took
    for (; end - p >= 34; p += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __mmask32 above = _mm256_movepi8_mask(bytes);
        if (above == 0 && carried == 0) {
            if (!take.Ascii(_mm512_cvtepu8_epi16(bytes))) break;
            continue;
        }
        const std::uint64_t ascii = static_cast<__mmask32>(~above);
        // the followers (as signed bytes, below -64) among the block's 32 bytes and the two
        // after them
        const std::uint64_t continuation = _mm256_cmplt_epi8_mask(bytes, _mm256_set1_epi8(-64)) |
                                           follows(p[32]) << 32 | follows(p[33]) << 33;
        const std::uint64_t two = _mm256_mask_cmplt_epu8_mask(
            _mm256_cmpge_epu8_mask(bytes, _mm256_set1_epi8(-0x3E)), bytes, _mm256_set1_epi8(-0x20));
        const std::uint64_t three = _mm256_mask_cmplt_epu8_mask(
            _mm256_cmpge_epu8_mask(bytes, _mm256_set1_epi8(-0x20)), bytes, _mm256_set1_epi8(-0x10));
        // C0, C1 and F0 to FF begin no character of three bytes or less. Every byte after a
        // lead is a follower, and no other byte of the block is; of the two after the block,
        // a follower that is not a character's of the block may be one begun after it.
        const std::uint64_t expected = (two | three) << 1 | three << 2 | carried;
        if (((ascii | two | three | continuation) & 0xFFFFFFFF) != 0xFFFFFFFF ||
            ((expected ^ continuation) & (0xFFFFFFFF | expected)) != 0) {
            break;
        }
        const __m512i b0 = _mm512_cvtepu8_epi16(bytes);
        const __m512i b1 =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)));
        const __m512i b2 =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)));
        // The lead's bits followed by the first follower's six: below them the code of two
        // bytes, and the upper ten bits of a code of three (a 16-bit lane drops the rest of its
        // lead). 0xF8 is A | (B & C).
        const __m512i upper = _mm512_ternarylogic_epi32(_mm512_slli_epi16(b0, 6), b1, six, 0xF8);
        const __m512i ofTwo = _mm512_and_si512(upper, _mm512_set1_epi16(0x7FF));
        const __m512i ofThree =
            _mm512_ternarylogic_epi32(_mm512_slli_epi16(upper, 6), b2, six, 0xF8);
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
