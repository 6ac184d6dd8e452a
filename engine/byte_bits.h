// Finding every place of a byte in a block of text at once.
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

}  // namespace plaitrex
