#include "engine/characters.h"

#include <utf8proc.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <vector>

#include "engine/byte_bits.h"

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

struct CodeRange {
    char32_t first, last;
};

// Unassigned code points that Unicode's DerivedEastAsianWidth.txt takes as wide: the CJK
// ideograph blocks and planes, where new ideographs are assigned. Typed here because utf8proc
// keeps no property of an unassigned code point but its category (Cn).
constexpr CodeRange kWideUnassigned[] = {
    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
// Unassigned code points that DerivedCoreProperties.txt makes Default_Ignorable_Code_Point:
// shown as nothing, as the assigned ones around them. Typed here for the same reason.
constexpr CodeRange kIgnorableUnassigned[] = {
    {0x2065, 0x2065}, {0xFFF0, 0xFFF8}, {0xE0000, 0xE0FFF}};

template <std::size_t N>
bool In(const CodeRange (&ranges)[N], char32_t code) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [code](CodeRange r) { return code >= r.first && code <= r.last; });
}

bool IsPictographic(const utf8proc_property_t* property) {
    return property->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC ||
           property->boundclass == UTF8PROC_BOUNDCLASS_E_ZWG;
}

bool IsRegional(const utf8proc_property_t* property) {
    return property->boundclass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR;
}
// The emoji modifiers (the five skin tones): utf8proc keeps no Emoji_Modifier property (its
// grapheme class for them is Extend, as for any mark), so their block is typed here.
bool IsModifier(char32_t code) { return code >= 0x1F3FB && code <= 0x1F3FF; }
// What turns a character before it into an emoji sequence: the emoji presentation selector
// and the combining keycap (UTS #51).
constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr char32_t kKeycap = 0x20E3;

// A character's own columns: utf8proc's width, but 0 for the Hangul vowels and final
// consonants that join a syllable, 2 or 0 for the unassigned code points above, and 1 for a
// spacing mark that utf8proc gives none (2 where it is wide).
std::size_t CharacterColumns(char32_t code) {
    const auto* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(code));
    const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(code));
    // The Hangul vowel and final consonant blocks whole: utf8proc's grapheme classes V and T
    // hold their assigned characters only, and the blocks' unassigned code points count 0 too.
    if ((code >= 0x1160 && code <= 0x11FF) || (code >= 0xD7B0 && code <= 0xD7FF)) return 0;
    if (property->category == UTF8PROC_CATEGORY_MC) return width == 2 ? 2 : 1;
    if (property->category == UTF8PROC_CATEGORY_CN) {
        if (In(kWideUnassigned, code)) return 2;
        if (In(kIgnorableUnassigned, code)) return 0;
    }
    return static_cast<std::size_t>(std::max(0, width));
}

// Whether a character can join the one before it into an emoji sequence, which counts 2
// whatever its characters count: a joiner, a regional indicator, an emoji modifier, the emoji
// presentation selector or the combining keycap. Only where one of them stands can a cluster's
// columns differ from the sum of its characters'.
bool JoinsEmoji(char32_t code) {
    const auto bound = utf8proc_get_property(static_cast<utf8proc_int32_t>(code))->boundclass;
    return bound == UTF8PROC_BOUNDCLASS_ZWJ || bound == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR ||
           IsModifier(code) || code == kEmojiPresentation || code == kKeycap;
}

// The columns of the characters of the Basic Multilingual Plane, asked once, each with
// kJoinsEmoji where it may join an emoji sequence: a text of many characters above 127 would
// otherwise ask the library for every one of them.
struct PlaneWidths {
    PlaneWidths() {
        for (char32_t code = 0; code < std::size(columns); ++code) {
            columns[code] = static_cast<std::uint8_t>(CharacterColumns(code) |
                                                      (JoinsEmoji(code) ? kJoinsEmoji : 0));
        }
    }
    std::uint8_t columns[0x10000];
};

std::size_t SequenceColumns(char32_t code) {
    return code < 0x10000 ? PlaneColumns()[code] & ~kJoinsEmoji : CharacterColumns(code);
}

}  // namespace

const std::uint8_t* PlaneColumns() {
    static const PlaneWidths plane;
    return plane.columns;
}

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

std::size_t ColumnCounter::Open::Columns() const { return emoji ? 2 : sum; }

void ColumnCounter::Take(const char* begin, const char* end, std::size_t limit) {
    for (const char* p = begin; p < end && closed_ < limit;) {
        const auto byte = static_cast<unsigned char>(*p);
        const Character c = byte < 0x80 ? Character{1, byte, false} : CharacterAt(p, end);
        p += c.length;
        const std::int32_t code =
            c.sequence || byte < 0x80 ? static_cast<std::int32_t>(c.code) : -1;
        // A lone byte stands alone, and an ASCII character after another (but LF after CR)
        // always begins a cluster: utf8proc is asked the rest, its state begun afresh from the
        // character before.
        bool boundary = true;
        if (previous_ < 0 || code < 0 || (code < 0x80 && previous_ < 0x80 && previous_ != '\r')) {
            state_ = 0;
        } else {
            boundary = utf8proc_grapheme_break_stateful(previous_, code, &state_);
        }
        if (boundary) {
            closed_ += open_.Columns();
            open_ = {};
            open_.first = code;
        }
        Add(code);
        previous_ = code;
    }
}

// A character joins the cluster open and adds its own columns (a lone byte or a character below
// 128 one), but an emoji sequence counts 2 however it is made.
void ColumnCounter::Add(std::int32_t code) {
    const bool joined = open_.characters++ > 0;  // not the cluster's first character
    if (code < 0x80) {
        ++open_.sum;
        open_.pictographic = false;
        return;
    }
    const auto* property = utf8proc_get_property(code);
    const auto character = static_cast<char32_t>(code);
    open_.sum += SequenceColumns(character);
    const bool keycap =
        code == kKeycap && previous_ == kEmojiPresentation &&
        ((open_.first >= '0' && open_.first <= '9') || open_.first == '#' || open_.first == '*');
    open_.emoji = open_.emoji || (code == kEmojiPresentation && open_.pictographic) || keycap ||
                  (joined && (IsModifier(character) || IsRegional(property))) ||
                  (joined && IsPictographic(property) && previous_ == 0x200D);
    open_.pictographic = IsPictographic(property);
}

std::size_t CountColumns(const char* begin, const char* end, std::size_t limit) {
    ColumnCounter counter;
    counter.Take(begin, end, limit);
    return std::min(counter.Columns(), limit);
}

const char* AsciiEnd(const char* from, const char* to) {
    for (; to - from >= 32; from += 32) {
        if (const std::uint32_t high = HighBits32(from); high != 0) {
            return from + std::countr_zero(high);
        }
    }
    while (from < to && static_cast<unsigned char>(*from) < 0x80) ++from;
    return from;
}

Utf8Evidence WeighUtf8(const char* begin, const char* end) {
    Utf8Evidence found;
    for (const char* p = AsciiEnd(begin, end); p < end; p = AsciiEnd(p, end)) {
        const Character c = CharacterAt(p, end);
        found.valid += c.sequence;
        found.invalid += !c.sequence;
        p += c.length;
    }
    return found;
}

Clusters ClustersWithin(std::string_view text, std::size_t limit) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    std::size_t characters = 0;
    Clusters kept{0, 0, false};  // up to the last cluster boundary found within the limit
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = -1;  // none yet, or a byte that begins no sequence
    for (const char* p = begin; p < end;) {
        const auto byte = static_cast<unsigned char>(*p);
        const Character c = byte < 0x80 ? Character{1, byte, false} : CharacterAt(p, end);
        const utf8proc_int32_t code =
            c.sequence || byte < 0x80 ? static_cast<utf8proc_int32_t>(c.code) : -1;
        bool boundary = true;
        // A lone byte stands alone, and an ASCII character after another (but LF after CR)
        // always begins a cluster: utf8proc is asked the rest, its state begun afresh from the
        // character before.
        if (previous < 0 || code < 0 || (code < 0x80 && previous < 0x80 && previous != '\r')) {
            state = 0;
        } else {
            boundary = utf8proc_grapheme_break_stateful(previous, code, &state);
        }
        if (boundary) kept = {static_cast<std::size_t>(p - begin), characters, false};
        if (++characters > limit) return kept;
        previous = code;
        p += c.length;
    }
    return {text.size(), characters, true};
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

std::string_view WhyNotAlone(char32_t code) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(code))) {
        case UTF8PROC_CATEGORY_CC:
            return code == '\t' ? "a tab is not printable" : "a control character is not printable";
        case UTF8PROC_CATEGORY_CF:
            return "a format character is not printable";
        case UTF8PROC_CATEGORY_CO:
            return "a private-use character has no agreed shape";
        case UTF8PROC_CATEGORY_CN:
            return "it is no character Unicode assigns";
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return "a line or paragraph separator is not printable";
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
            return "a mark sits on the character before it";
        default:
            return {};
    }
}

}  // namespace plaitrex
