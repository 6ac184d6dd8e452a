// Finding every place of a byte, or of every byte above 127, in a block of text at once.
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

}  // namespace plaitrex
