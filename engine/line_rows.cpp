#include "engine/line_rows.h"

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace plaitrex {

#ifdef __x86_64__
bool SeparatorBlocks() {
    static const bool has = __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
    return has;
}

// The row's segment of a block's line end number k is (taken + k) mod count: the ones that end
// a row are the periodic bits shifted to count - 1 - taken, the ones that begin one to
// count - taken, mod count; and the line ends of those numbers are deposited where the block's
// line ends are. Each block is read once, for its line ends and its CRs.
__attribute__((target("avx512f,avx512bw,bmi2,popcnt"))) SeparatedRun SeparateRun(
    char* block, const char* end, const RowCycle& cycle, std::int64_t& taken, std::int64_t& begun) {
    const __m512i lf = _mm512_set1_epi8('\n'), cr = _mm512_set1_epi8('\r');
    const __m512i separator = _mm512_set1_epi8(cycle.separator);
    const auto from = [&](std::int64_t first, std::uint64_t numbers) {
        return first < 64 ? (cycle.periodic << first) & numbers : 0;
    };
    char* after = nullptr;
    for (; end - block >= 64; block += 64) {
        const __m512i bytes = _mm512_loadu_si512(block);
        if (_mm512_cmpeq_epi8_mask(bytes, cr) != 0) break;
        const std::uint64_t ends = _mm512_cmpeq_epi8_mask(bytes, lf);
        if (ends == 0) continue;
        const int n = std::popcount(ends);
        const std::uint64_t numbers = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        const std::uint64_t ending = from(cycle.count - 1 - taken, numbers);
        begun += std::popcount(from(taken == 0 ? 0 : cycle.count - taken, numbers));
        _mm512_mask_storeu_epi8(block, ends & ~_pdep_u64(ending, ends), separator);
        taken = ending != 0 ? n - 1 - (63 - std::countl_zero(ending)) : taken + n;
        after = block + 64 - std::countl_zero(ends);
    }
    return {block, after};
}
#else
bool SeparatorBlocks() { return false; }
SeparatedRun SeparateRun(char* block, const char*, const RowCycle&, std::int64_t&, std::int64_t&) {
    return {block, nullptr};
}
#endif

}  // namespace plaitrex
