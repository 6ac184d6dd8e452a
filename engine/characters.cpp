#include "engine/characters.h"

#include <utf8proc.h>

#include <algorithm>
#include <bit>
#include <iterator>

#include "engine/byte_bits.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plaitrex {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length a sequence that begins with this byte has, or 1 for a byte that begins none.
// C0, C1 and F5 to FF never begin a well-formed sequence.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

std::size_t LibraryColumns(char32_t code) {
    return static_cast<std::size_t>(
        std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(code))));
}

// utf8proc's widths of the Basic Multilingual Plane, asked once: a text of many characters
// above 127 would otherwise ask the library for every one of them.
struct PlaneWidths {
    PlaneWidths() {
        for (char32_t code = 0; code < std::size(columns); ++code) {
            columns[code] = static_cast<std::uint8_t>(LibraryColumns(code));
        }
    }
    std::uint8_t columns[0x10000];
};

const std::uint8_t* PlaneColumns() {
    static const PlaneWidths plane;
    return plane.columns;
}

std::size_t SequenceColumns(char32_t code) {
    return code < 0x10000 ? PlaneColumns()[code] : LibraryColumns(code);
}

}  // namespace

Character CharacterAt(const char* p, const char* end) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    const unsigned char lead = bytes[0];
    const Character single{1, lead, false};
    const std::size_t length = SequenceLength(lead);
    if (length == 1 || static_cast<std::size_t>(end - p) < length) return single;
    // The second byte's range rules out overlong forms, surrogates and code points past
    // U+10FFFF (Unicode's table of well-formed byte sequences).
    const unsigned char second = bytes[1];
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return single;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(bytes[i])) return single;
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    return {length, code, true};
}

std::size_t CountColumns(const char* begin, const char* end, std::size_t limit) {
    std::size_t columns = 0;
    for (const char* p = begin; p < end && columns < limit;) {
        const auto lead = static_cast<unsigned char>(*p);
        if (lead < 0x80) {
            ++columns;
            ++p;
            continue;
        }
        // Two-byte characters (Latin, Greek, Cyrillic and more) are the most common by far;
        // the rest take the whole check.
        if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && IsContinuation(p[1])) {
            columns += SequenceColumns(((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu));
            p += 2;
            continue;
        }
        const Character c = CharacterAt(p, end);
        columns += c.sequence ? SequenceColumns(c.code) : 1;
        p += c.length;
    }
    return std::min(columns, limit);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Which lead bytes begin only characters of one width, by utf8proc, as flags looked up by a
// byte's high and low halves: narrow two-byte leads (C and D), narrow and wide three-byte
// leads (E). E0 and ED are left out: their second byte has a narrower range to check.
struct LeadClasses {
    static constexpr std::uint8_t kNarrowC = 1, kNarrowD = 2, kNarrowE = 4, kWideE = 8;
    static constexpr std::uint8_t kNarrow = kNarrowC | kNarrowD | kNarrowE;

    LeadClasses() {
        high[0xC] = kNarrowC;
        high[0xD] = kNarrowD;
        high[0xE] = kNarrowE | kWideE;
        for (unsigned lead = 0xC2; lead <= 0xEF; ++lead) {
            if (lead == 0xE0 || lead == 0xED) continue;
            const bool three = lead >= 0xE0;
            const char32_t first = three ? (lead & 0x0Fu) << 12 : (lead & 0x1Fu) << 6;
            const char32_t count = three ? 0x1000 : 0x40;
            const std::size_t width = SequenceColumns(first);
            bool uniform = width == 1 || width == 2;
            for (char32_t code = first; code < first + count && uniform; ++code) {
                uniform = SequenceColumns(code) == width;
            }
            if (!uniform) continue;
            const std::uint8_t flag = !three       ? (lead < 0xD0 ? kNarrowC : kNarrowD)
                                      : width == 1 ? kNarrowE
                                                   : kWideE;
            low[lead & 0x0F] |= flag;
        }
    }
    alignas(16) std::uint8_t high[16] = {};
    alignas(16) std::uint8_t low[16] = {};
};

struct BlockMasks {
    std::uint64_t high = 0, continuation = 0, three = 0, invalid = 0, narrow = 0, wide = 0;
};

// Bit i of each mask tells of byte i of the 64 at p.
__attribute__((target("ssse3"), always_inline)) inline BlockMasks Classify(
    const char* p, const LeadClasses& classes) {
    const __m128i highTable = _mm_load_si128(reinterpret_cast<const __m128i*>(classes.high));
    const __m128i lowTable = _mm_load_si128(reinterpret_cast<const __m128i*>(classes.low));
    const __m128i nibble = _mm_set1_epi8(0x0F), zero = _mm_setzero_si128();
    const auto bits = [](__m128i v) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v)));
    };
    BlockMasks masks;
    for (int i = 0; i < 64; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
        const __m128i cls = _mm_and_si128(_mm_shuffle_epi8(highTable, high),
                                          _mm_shuffle_epi8(lowTable, _mm_and_si128(v, nibble)));
        const auto set = [&](std::uint8_t flags) {
            return _mm_xor_si128(_mm_cmpeq_epi8(_mm_and_si128(cls, _mm_set1_epi8(flags)), zero),
                                 _mm_set1_epi8(-1));
        };
        masks.high |= bits(v) << i;
        masks.continuation |= bits(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))) << i;
        masks.three |= bits(_mm_cmpeq_epi8(high, _mm_set1_epi8(0xE))) << i;
        masks.invalid |= bits(_mm_or_si128(_mm_cmpeq_epi8(high, nibble),
                                           _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(-2)),
                                                          _mm_set1_epi8(-64))))
                         << i;
        masks.narrow |= bits(set(LeadClasses::kNarrow)) << i;
        masks.wide |= bits(set(LeadClasses::kWideE)) << i;
    }
    return masks;
}

__attribute__((target("popcnt"), always_inline)) inline std::size_t BitCount(std::uint64_t bits) {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
}

}  // namespace

bool ShortColumnsAvailable() {
    static const bool available =
        __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return available;
}

// Every character counts one, a wide lead one more; only the characters of leads whose widths
// differ are looked up one by one. Anything malformed takes the decoding path.
__attribute__((target("ssse3,popcnt"))) std::size_t ShortColumns(const char* p, std::size_t length,
                                                                 std::size_t limit) {
    static const LeadClasses classes;
    const std::uint64_t within = (std::uint64_t{1} << length) - 1;
    const BlockMasks masks = Classify(p, classes);
    const std::uint64_t continuation = masks.continuation & within;
    const std::uint64_t leads = masks.high & ~masks.continuation & within;
    const std::uint64_t three = leads & masks.three;
    const std::uint64_t followers = (leads << 1) | (three << 2);
    if ((leads & masks.invalid) != 0 || followers != continuation) {
        return CountColumns(p, p + length, limit);
    }
    std::size_t columns = length - BitCount(continuation) + BitCount(leads & masks.wide);
    // The bytes are known to be a lead and its followers: only E0's and ED's narrower second
    // byte is left to check.
    const std::uint8_t* const plane = PlaneColumns();
    unsigned malformed = 0;
    for (std::uint64_t other = leads & ~(masks.narrow | masks.wide); other != 0;
         other &= other - 1) {
        const auto* const at = reinterpret_cast<const unsigned char*>(p) + std::countr_zero(other);
        const unsigned b0 = at[0], b1 = at[1];
        unsigned code = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
        if (b0 >= 0xE0) {
            code = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (at[2] & 0x3Fu);
            malformed |= (b0 == 0xE0 && b1 < 0xA0) | (b0 == 0xED && b1 > 0x9F);
        }
        columns += plane[code & 0xFFFF];
        --columns;  // counted once already, among the characters
    }
    if (malformed != 0) return CountColumns(p, p + length, limit);
    return std::min(columns, limit);
}
#else
bool ShortColumnsAvailable() { return false; }
std::size_t ShortColumns(const char* p, std::size_t length, std::size_t limit) {
    return CountColumns(p, p + length, limit);
}
#endif

const char* AsciiEnd(const char* from, const char* to) {
    for (; to - from >= 32; from += 32) {
        if (const std::uint32_t high = HighBits32(from); high != 0) {
            return from + std::countr_zero(high);
        }
    }
    while (from < to && static_cast<unsigned char>(*from) < 0x80) ++from;
    return from;
}

const char* CutCharacter(const char* begin, const char* end) {
    const char* lead = end;
    while (lead > begin && end - lead < static_cast<std::ptrdiff_t>(kLongestCharacter - 1) &&
           IsContinuation(static_cast<unsigned char>(lead[-1]))) {
        --lead;
    }
    if (lead == begin) return end;
    --lead;  // the byte before the continuation bytes, which may begin a sequence
    const std::size_t length = SequenceLength(static_cast<unsigned char>(*lead));
    return length > static_cast<std::size_t>(end - lead) ? lead : end;
}

}  // namespace plaitrex
