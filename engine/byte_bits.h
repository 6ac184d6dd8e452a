// The byte work done a block at a time, by SSE2 where the processor has it: finding every place
// of a byte or of every byte above 127, telling ASCII, widening and narrowing UTF-16 units,
// translating control characters.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace plaitrex {

constexpr std::size_t kBlock = 64;

// Bit i is set when byte i of the kBlock bytes at p is the byte wanted.
inline std::uint64_t ByteBits(const char* p, char wanted) {
    std::uint64_t bits = 0;
#ifdef __SSE2__
    const __m128i pattern = _mm_set1_epi8(wanted);
    for (std::size_t i = 0; i < kBlock; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto mask =
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
        bits |= std::uint64_t{mask} << i;
    }
#else
    for (std::size_t i = 0; i < kBlock; ++i) bits |= std::uint64_t{p[i] == wanted} << i;
#endif
    return bits;
}

// Bit i is set when byte i of the 32 bytes at p is above 127.
inline std::uint32_t HighBits32(const char* p) {
#ifdef __SSE2__
    const auto low = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    const auto high = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))));
    return low | high << 16;
#else
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 32; ++i) bits |= std::uint32_t{(p[i] & 0x80) != 0} << i;
    return bits;
#endif
}

// ASCII is told, widened and narrowed 16 characters at a time: text with little else passes
// at the speed of a copy, and the test costs one branch per block.
constexpr std::ptrdiff_t kUnitBlock = 16;

// Whether the 16 bytes at p are ASCII.
inline bool AsciiBlock(const char* p) {
#ifdef __SSE2__
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
#else
    unsigned high = 0;
    for (int i = 0; i < kUnitBlock; ++i) high |= static_cast<unsigned char>(p[i]);
    return (high & 0x80) == 0;
#endif
}

// The 16 bytes of ASCII at p as 16 UTF-16 units at to (little-endian unless big).
inline void WidenBlock(const char* p, char* to, bool big) {
#ifdef __SSE2__
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     big ? _mm_unpacklo_epi8(zero, bytes) : _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16),
                     big ? _mm_unpackhi_epi8(zero, bytes) : _mm_unpackhi_epi8(bytes, zero));
#else
    for (int i = 0; i < kUnitBlock; ++i) {
        to[2 * i + (big ? 1 : 0)] = p[i];
        to[2 * i + (big ? 0 : 1)] = '\0';
    }
#endif
}

// The 16 UTF-16 units at p (32 bytes, little-endian unless big) as 16 bytes at to when they
// are all ASCII; false, and nothing written, when they are not.
inline bool NarrowBlock(const char* p, char* to, bool big) {
#ifdef __SSE2__
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i high = _mm_set1_epi16(static_cast<short>(big ? 0x80FF : 0xFF80));
    const __m128i over = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) != 0xFFFF) return false;
    if (big) {
        a = _mm_srli_epi16(a, 8);
        b = _mm_srli_epi16(b, 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(a, b));
    return true;
#else
    for (int i = 0; i < kUnitBlock; ++i) {
        const char low = p[2 * i + (big ? 1 : 0)], top = p[2 * i + (big ? 0 : 1)];
        if (top != 0 || static_cast<unsigned char>(low) >= 0x80) return false;
    }
    for (int i = 0; i < kUnitBlock; ++i) to[i] = p[2 * i + (big ? 1 : 0)];
    return true;
#endif
}

// Translates in place the 64-byte blocks from text on that hold no byte above 127, up to the
// first that does (or the last whole block before end); returns where it stopped. Without SSE2
// it stops at once, and its caller translates character by character.
inline const char* TranslateAsciiBlocks(char* text, const char* end, char fill) {
#ifdef __SSE2__
    const __m128i fills = _mm_set1_epi8(fill), space = _mm_set1_epi8(32);
    const __m128i lf = _mm_set1_epi8(10), cr = _mm_set1_epi8(13), sub = _mm_set1_epi8(26);
    for (; end - text >= 64; text += 64) {
        __m128i v[4];
        int high = 0;
        for (int i = 0; i < 4; ++i) {
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
            high |= _mm_movemask_epi8(v[i]);
        }
        if (high != 0) break;
        for (int i = 0; i < 4; ++i) {
            const __m128i kept =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v[i], lf), _mm_cmpeq_epi8(v[i], cr)),
                             _mm_cmpeq_epi8(v[i], sub));
            const __m128i replaced = _mm_andnot_si128(kept, _mm_cmplt_epi8(v[i], space));
            const __m128i result =
                _mm_or_si128(_mm_and_si128(replaced, fills), _mm_andnot_si128(replaced, v[i]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 16 * i), result);
        }
    }
#else
    (void)end;
    (void)fill;
#endif
    return text;
}

}  // namespace plaitrex
