#include "engine/text_encoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/byte_bits.h"
#include "engine/characters.h"
#include "engine/translate.h"
#include "engine/unit_blocks.h"

namespace plaitrex {

char* Bytes::Room(std::size_t n) {
    if (n > capacity_ - size_) {
        const std::size_t capacity = std::max(2 * capacity_, size_ + n);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

void Bytes::append(const char* begin, const char* end) {
    char* const to = Room(static_cast<std::size_t>(end - begin));
    if (begin != end) std::memcpy(to, begin, static_cast<std::size_t>(end - begin));
    Done(to + (end - begin));
}

namespace {

struct CloseConverter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using IcuConverter = std::unique_ptr<UConverter, CloseConverter>;

// Opens ICU's converter that stops at everything it cannot convert: nothing is replaced by
// U+FFFD or '?' unseen, and no character is written as a look-alike of another.
IcuConverter Open(const std::string& name) {
    UErrorCode error = U_ZERO_ERROR;
    IcuConverter converter(ucnv_open(name.c_str(), &error));
    if (U_FAILURE(error)) throw std::invalid_argument("'" + name + "' is no encoding ICU knows");
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &error);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &error);
    ucnv_setFallback(converter.get(), false);
    return converter;
}

bool IsStopped(UErrorCode error) {
    return error == U_ILLEGAL_CHAR_FOUND || error == U_INVALID_CHAR_FOUND ||
           error == U_TRUNCATED_CHAR_FOUND;
}

std::string Hex(const char* bytes, std::size_t n) {
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        char two[4];
        std::snprintf(two, sizeof two, "%s%02X", i == 0 ? "" : " ",
                      static_cast<unsigned char>(bytes[i]));
        hex += two;
    }
    return hex;
}

// Writes a code point as UTF-8 at to; returns where it ends.
char* PutUtf8(char32_t code, char* to) {
    if (code < 0x80) {
        *to++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *to++ = static_cast<char>(0xC0 | (code >> 6));
        *to++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *to++ = static_cast<char>(0xE0 | (code >> 12));
        *to++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *to++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *to++ = static_cast<char>(0xF0 | (code >> 18));
        *to++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *to++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *to++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return to;
}

// A character as a message shows it: itself in quotes where it can stand alone, else its code.
std::string Shown(char32_t code) {
    if (!WhyNotAlone(code).empty()) {
        char name[12];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
        return name;
    }
    char utf8[4];
    return "'" + std::string(utf8, PutUtf8(code, utf8)) + "'";
}

std::string ShownByte(char byte) {
    char text[20];
    std::snprintf(text, sizeof text, "the byte 0x%02X", static_cast<unsigned char>(byte));
    return text;
}

struct Code {
    char32_t code;
    std::uint32_t length;  // 0: no well-formed character
};

// The well-formed character at p, where four bytes may be read, worked out without a branch on
// its length; length 0 for anything else (a byte that is no UTF-8, an overlong form, a
// surrogate, a code beyond U+10FFFF).
inline Code WellFormedAt(const char* p) {
    // By the length's own tables: the lead byte's bits, the continuation bytes needed, the
    // least code of that length; then the code as if of four bytes, shifted down.
    static constexpr std::uint32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr std::uint32_t kNeeded[] = {0, 0, 1, 3, 7};
    static constexpr std::uint32_t kLeast[] = {1, 0, 0x80, 0x800, 0x10000};
    const auto b0 = static_cast<std::uint32_t>(static_cast<unsigned char>(p[0]));
    const auto b1 = static_cast<std::uint32_t>(static_cast<unsigned char>(p[1]));
    const auto b2 = static_cast<std::uint32_t>(static_cast<unsigned char>(p[2]));
    const auto b3 = static_cast<std::uint32_t>(static_cast<unsigned char>(p[3]));
    // The length by the lead byte's ones, worked out rather than looked up: the next
    // character's place waits on it.
    const auto ones = static_cast<std::uint32_t>(std::countl_zero(~(b0 << 24)));
    const std::uint32_t length = ones == 0 ? 1 : ones - 2 <= 2 ? ones : 0;
    const std::uint32_t whole =
        (b0 & kLeadBits[length]) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F);
    const std::uint32_t code = whole >> (6 * (4 - length) % 32);
    const std::uint32_t continued =
        ((b1 & 0xC0) == 0x80) | ((b2 & 0xC0) == 0x80) << 1 | ((b3 & 0xC0) == 0x80) << 2;
    const bool wellFormed = ((continued & kNeeded[length]) == kNeeded[length]) &
                            (code >= kLeast[length]) & (code <= 0x10FFFF) &
                            ((code & 0xFFFFF800) != 0xD800);
    return {code, wellFormed ? length : 0};
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The code point of a UTF-16 surrogate pair.
char32_t Paired(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// A UTF-16 unit at p, whose lower 8 bits are in byte lowAt (0 for LE, 1 for BE), and its two
// bytes written at to.
std::uint32_t UnitAt(const char* p, int lowAt) {
    return static_cast<unsigned char>(p[lowAt]) | static_cast<unsigned char>(p[1 - lowAt]) << 8;
}
void PutUnit(std::uint32_t unit, char* to, int lowAt) {
    to[lowAt] = static_cast<char>(unit & 0xFF);
    to[1 - lowAt] = static_cast<char>(unit >> 8);
}

// The Unicode encoding whose byte-order mark begins text: UTF-8, UTF-32 LE or BE, UTF-16 LE or
// BE. UTF-32 LE's mark begins with UTF-16 LE's, so it is looked for first.
std::optional<TextEncoding> MarkOf(std::string_view text) {
    for (const char* name : {"UTF-8", "UTF-32LE", "UTF-32BE", "UTF-16LE", "UTF-16BE"}) {
        TextEncoding unicode = TextEncoding::Named(name);
        if (text.starts_with(unicode.ByteOrderMark())) return unicode;
    }
    return std::nullopt;
}

// Whether text (whole when whole, else a beginning) reads as UTF-16 text without a mark, its
// units' low bytes at lowAt (0 for LE, 1 for BE). ASCII in UTF-16 is valid UTF-8 byte for byte,
// so this is asked first, and asks for what text has and other bytes lack: a line end as a
// unit of its own; no NUL (which NUL-separated ASCII and binary data hold as units) and few
// other control characters but TAB, CR and LF (real texts hold a few: bash's messages a BEL,
// the C library's a VT); no surrogate unpaired; and units from few 256-code blocks (a
// language's letters and ASCII: 00 and 04 for Russian) whose low bytes vary more than their
// high ones.
bool ReadsAsUtf16(std::string_view text, bool whole, int lowAt) {
    if (whole && text.size() % 2 != 0) return false;
    std::array<std::size_t, 256> blocks{};
    std::array<bool, 256> lows{};
    bool lineEnd = false, highSurrogate = false;
    std::size_t controls = 0;
    const std::size_t units = text.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t unit = UnitAt(text.data() + 2 * i, lowAt);
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (highSurrogate != low) return false;
        highSurrogate = IsHighSurrogate(unit);
        if (unit == 0) return false;
        controls += unit < 0x20 && unit != '\t' && unit != '\r' && unit != '\n';
        lineEnd = lineEnd || unit == '\r' || unit == '\n';
        ++blocks[unit >> 8];
        lows[unit & 0xFF] = true;
    }
    if (!lineEnd || (whole && highSurrogate) || 256 * controls > units) return false;
    std::array<std::size_t, 256> sorted = blocks;
    std::partial_sort(sorted.begin(), sorted.begin() + 2, sorted.end(), std::greater<>());
    const auto used = [](const auto& flags) {
        return std::count_if(flags.begin(), flags.end(), [](auto n) { return n != 0; });
    };
    // The two commonest blocks hold at least 7 units of every 8: punctuation (U+2014) and a
    // sign or two of another block are allowed; Chinese or Japanese, whose letters span many
    // blocks, is not told from binary data this way.
    return 8 * (sorted[0] + sorted[1]) >= 7 * units && used(lows) > used(blocks);
}

// A text read as UTF-8 holds valid multi-byte characters and invalid bytes. Where it holds
// both, it is UTF-8 only when the first outnumber the second by this factor: a UTF-8 text with
// a stray byte has many of the first, a text in a Windows page only accidental ones (a capital
// Cyrillic letter followed by ё, », і, ї or є in windows-1251 is a valid pair, П ё = CF B8). Over
// the first 64 KiB of 640 real texts in their Windows pages (manual pages and the messages of
// programs as Debian ships them translated into Russian and Ukrainian in windows-1251, Czech,
// Polish and Hungarian in windows-1250, German, French and Spanish in windows-1252;
// bench/encodings.sh), the most was one valid character for 66 invalid bytes (0.015, Ukrainian
// country names); a line of only "Пётр «»" has one for four. One to one keeps a margin of 60
// over the real texts and 4 over that line.
constexpr std::size_t kUtf8Evidence = 1;

}  // namespace

TextEncoding TextEncoding::Named(std::string_view name) {
    const std::string asked(name);
    if (asked.empty() || asked.find('\0') != std::string::npos)
        throw std::invalid_argument("'" + asked + "' is no encoding ICU knows");
    const IcuConverter converter = Open(asked);
    UErrorCode error = U_ZERO_ERROR;
    const std::string icuName = ucnv_getName(converter.get(), &error);
    const UConverterType type = ucnv_getType(converter.get());
    if (type == UCNV_UTF16 || type == UCNV_UTF32) {
        throw std::invalid_argument("'" + asked + "' names no byte order: choose " + icuName +
                                    "LE or " + icuName + "BE");
    }
    for (const char* standard : {"MIME", "IANA"}) {
        error = U_ZERO_ERROR;
        const char* standardName = ucnv_getStandardName(icuName.c_str(), standard, &error);
        if (U_SUCCESS(error) && standardName != nullptr) return {standardName, icuName};
    }
    return {icuName, icuName};
}

std::string TextEncoding::Title() const {
    for (const char* unicode : {"UTF-16", "UTF-32"}) {
        if (name_.starts_with(unicode) && name_.size() == 8)
            return name_.substr(0, 6) + " " + name_.substr(6);
    }
    return name_;
}

std::string_view TextEncoding::ByteOrderMark() const {
    using namespace std::literals;
    if (name_ == "UTF-8") return kByteOrderMark;
    if (name_ == "UTF-16LE") return "\xFF\xFE"sv;
    if (name_ == "UTF-16BE") return "\xFE\xFF"sv;
    if (name_ == "UTF-32LE") return "\xFF\xFE\0\0"sv;
    if (name_ == "UTF-32BE") return "\0\0\xFE\xFF"sv;
    return {};
}

Unencodable::Unencodable(std::string shown, const TextEncoding& encoding, std::ptrdiff_t at)
    : std::runtime_error(shown + " cannot be written in " + encoding.Title()),
      shown_(std::move(shown)),
      at_(at) {}

// The work of a decoder or an encoder. Single-byte code pages go by two tables made from ICU's
// at the start. UTF-16 and UTF-8 are worked out here, their ASCII a block at a time: through
// ICU, text of short runs between letters took ten times the join, and a broken pair was told
// a unit late. Everything else goes through ICU's converter as a stream, which keeps a
// character cut short until the next piece.
class Converter {
public:
    Converter(const EncodingRead& read, bool decoding)
        : encoding_(read.encoding),
          keepUndefined_(read.fallback),
          marked_(read.marked),
          icu_(Open(read.encoding.converter_)) {
        const UConverterType type = ucnv_getType(icu_.get());
        if (type == UCNV_SBCS || type == UCNV_LATIN_1 || type == UCNV_US_ASCII) {
            MakeTables(decoding);
        } else if (type == UCNV_UTF16_LittleEndian || type == UCNV_UTF16_BigEndian ||
                   type == UCNV_UTF8) {
            unit_ = type == UCNV_UTF8 ? 1 : 2;
            asciiAt_ = type == UCNV_UTF16_BigEndian ? 1 : 0;
        }
    }

    void Decode(const char* begin, const char* end, bool last, Bytes& out);
    void Encode(const char* begin, const char* end, bool last, Bytes& out);

private:
    enum class Kind { Table, Units, Icu };
    struct Decoded {
        char bytes[4];
        std::uint8_t length;  // 1 to 3 bytes of UTF-8; 1 for a byte left undefined, itself
        bool undefined;       // the page leaves the byte undefined
    };

    Kind kind() const {
        return !decoded_.empty() ? Kind::Table : unit_ != 0 ? Kind::Units : Kind::Icu;
    }
    void MakeTables(bool decoding);
    // ICU's part: [begin, end) to UTF-8 through UTF-16.
    void DecodeByIcu(const char* begin, const char* end, bool flush, Bytes& out);
    // ICU's part: the UTF-16 of [begin, end) of UTF-8 into the encoding; offsets says where in
    // the call's text each unit's character began.
    void EncodeByIcu(const std::vector<UChar>& units, const std::vector<std::ptrdiff_t>& offsets,
                     bool flush, Bytes& out);
    [[noreturn]] void Broken(std::int64_t at, const char* bytes, std::size_t n) const;
    // Encodes [begin, end), whole characters, the first at offset base of the call's text.
    void EncodeWhole(const char* begin, const char* end, std::ptrdiff_t base, bool flush,
                     Bytes& out);
    // A character of a call's text (at p, offset at) that the encoding has no bytes for:
    // refused, but a byte that is no UTF-8 (code -1) where the fallback code page read it,
    // which is itself again.
    char Unwritable(char32_t code, const char* p, std::ptrdiff_t at) const;
    // Hands [begin, end) on to whole(from, to, offset of from in the call's text, whether the
    // text ends at to) in whole UTF-8 characters: a character the call's end cuts short waits
    // for the next call.
    template <class Whole>
    void Stitched(const char* begin, const char* end, bool last, const Whole& whole);
    // Refuses a byte of [begin, end), which begins at offset at of the text, that is no UTF-8.
    void CheckUtf8(const char* begin, const char* end, std::int64_t at, bool last) const;
    [[noreturn]] void EndsInside() const;
    void DecodeUtf16(const char* begin, const char* end, bool last, Bytes& out);
    // One UTF-16 unit, at offset at of the text, its UTF-8 written at to; returns where it ends.
    char* TakeUnit(std::uint16_t unit, std::int64_t at, char* to);
    // A unit of the text refused, at offset at.
    [[noreturn]] void BrokenUnit(std::int64_t at, std::uint32_t unit) const {
        char bytes[2];
        PutUnit(unit, bytes, asciiAt_);
        Broken(at, bytes, 2);
    }
    TextEncoding encoding_;
    bool keepUndefined_;
    bool marked_;
    IcuConverter icu_;
    int unit_ = 0;     // UTF-8's or UTF-16's code unit, read without ICU: 1 or 2; 0 for none
    int asciiAt_ = 0;  // in UTF-16's unit, the byte that holds the lower 8 bits
    std::vector<Decoded> decoded_;        // the table of a code page, by byte
    std::unique_ptr<PageHigh> pageHigh_;  // and its bytes from 128 on, for reading by blocks
    // Its reverse: the byte of a code below U+10000, -1 for none; and one entry more, which
    // the blocks' lookup reads as the second half of the last.
    std::vector<std::int16_t> byteOf_;
    bool asciiSame_ = true;    // the page's bytes below 128 are ASCII, as ASCII's own
    std::int64_t taken_ = 0;   // the bytes of the calls before
    UChar high_ = 0;           // UTF-16's high surrogate whose low one is still to come
    std::int64_t highAt_ = 0;  // where it is in the text
    std::string carried_;      // a character (or a unit) cut short by a call's end
    bool textStart_ = true;    // nothing of the text was encoded yet
};

void Converter::MakeTables(bool decoding) {
    decoded_.resize(256);
    if (!decoding) byteOf_.assign(0x10000 + 1, -1);
    const bool windows = encoding_.Name().starts_with("windows-");
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        UChar units[4];
        UErrorCode error = U_ZERO_ERROR;
        ucnv_reset(icu_.get());
        const int32_t n = ucnv_toUChars(icu_.get(), units, 4, &in, 1, &error);
        Decoded& d = decoded_[static_cast<std::size_t>(byte)];
        // ICU reads a byte a Windows code page leaves undefined as the C1 control of its value.
        if (U_FAILURE(error) || n != 1 || (windows && units[0] >= 0x80 && units[0] < 0xA0)) {
            d = {{in}, 1, true};
            continue;
        }
        d.length = static_cast<std::uint8_t>(PutUtf8(units[0], d.bytes) - d.bytes);
        if (byte < 0x80 && units[0] != byte) asciiSame_ = false;
        if (!decoding) byteOf_[units[0]] = static_cast<std::int16_t>(byte);
    }
    ucnv_reset(icu_.get());
    if (decoding && asciiSame_) {
        pageHigh_ = std::make_unique<PageHigh>();
        for (std::size_t byte = 0x80; byte < 0x100; ++byte) {
            const Decoded& d = decoded_[byte];
            const std::size_t i = byte - 0x80;
            const bool refused = d.undefined && !keepUndefined_;
            pageHigh_->length[i] = refused || d.length > 2 ? 0 : d.length;
            pageHigh_->lead[i] = static_cast<std::uint8_t>(d.bytes[0]);
            pageHigh_->follower[i] = static_cast<std::uint8_t>(d.bytes[1]);
        }
    }
}

void Converter::Broken(std::int64_t at, const char* bytes, std::size_t n) const {
    std::string why = "byte " + std::to_string(at + 1) + " is not " + encoding_.Title() + " (" +
                      Hex(bytes, n) + ")";
    if (marked_) why += ", as its byte-order mark says the text is";
    throw BrokenText(why);
}

void Converter::DecodeByIcu(const char* begin, const char* end, bool flush, Bytes& out) {
    UChar units[4096];
    UChar high = 0;  // a pair the end of the units cut: completed by the next round
    const char* source = begin;
    for (;;) {
        UChar* target = units;
        if (high != 0) *target++ = high;
        high = 0;
        UErrorCode error = U_ZERO_ERROR;
        ucnv_toUnicode(icu_.get(), &target, units + std::size(units), &source, end, nullptr, flush,
                       &error);
        std::size_t n = static_cast<std::size_t>(target - units);
        if (n > 0 && IsHighSurrogate(units[n - 1]) && error == U_BUFFER_OVERFLOW_ERROR)
            high = units[--n];
        char* to = out.Room(3 * n);
        for (std::size_t i = 0; i < n; ++i) {
            char32_t code = units[i];
            if (IsHighSurrogate(units[i]) && i + 1 < n) code = Paired(code, units[++i]);
            to = PutUtf8(code, to);
        }
        out.Done(to);
        if (error == U_BUFFER_OVERFLOW_ERROR) continue;
        if (!IsStopped(error)) break;
        char bad[32];
        int8_t length = sizeof bad;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidChars(icu_.get(), bad, &length, &ignored);
        const std::int64_t at = taken_ + (source - begin) - length;
        if (!keepUndefined_ || error == U_TRUNCATED_CHAR_FOUND) {
            if (error == U_TRUNCATED_CHAR_FOUND && source == end && flush) EndsInside();
            Broken(at, bad, static_cast<std::size_t>(length));
        }
        out.append(bad, bad + length);  // the fallback page's own
    }
    taken_ += end - begin;
}

void Converter::Decode(const char* begin, const char* end, bool last, Bytes& out) {
    switch (kind()) {
        case Kind::Table: {
            // Every byte by the table, without a branch on what it is: four bytes are copied,
            // as many as the character has are kept.
            char* to = out.Room(3 * static_cast<std::size_t>(end - begin) + 1);
            const bool pageBlocks = pageHigh_ && UnitBlocks();
            for (const char* p = begin; p < end;) {
                if (pageBlocks) {  // 128 bytes are stored at to for every 64 of p
                    const BlocksDone done = PageToUtf8Blocks(p, end, to, *pageHigh_);
                    if (done.from != p) {
                        p = done.from;
                        to = done.to;
                        continue;
                    }
                } else if (asciiSame_ && end - p >= kUnitBlock && AsciiBlock(p)) {
                    std::memcpy(to, p, kUnitBlock);
                    p += kUnitBlock;
                    to += kUnitBlock;
                    continue;
                }
                for (const char* const stop = std::min(end, p + kUnitBlock); p < stop; ++p) {
                    const Decoded& d = decoded_[static_cast<unsigned char>(*p)];
                    if (d.undefined && !keepUndefined_) Broken(taken_ + (p - begin), p, 1);
                    std::memcpy(to, d.bytes, sizeof d.bytes);
                    to += d.length;
                }
            }
            out.Done(to);
            taken_ += end - begin;
            return;
        }
        case Kind::Units:
            if (unit_ == 2) return DecodeUtf16(begin, end, last, out);
            Stitched(begin, end, last,
                     [&](const char* from, const char* to, std::ptrdiff_t base, bool ends) {
                         CheckUtf8(from, to, taken_ + base, ends);
                         out.append(from, to);
                     });
            taken_ += end - begin;
            return;
        case Kind::Icu:
            DecodeByIcu(begin, end, last, out);
            return;
    }
}

char Converter::Unwritable(char32_t code, const char* p, std::ptrdiff_t at) const {
    if (code != char32_t(-1)) throw Unencodable(Shown(code), encoding_, at);
    if (keepUndefined_ && decoded_[static_cast<unsigned char>(*p)].undefined) return *p;
    throw Unencodable(ShownByte(*p), encoding_, at);
}

void Converter::EncodeByIcu(const std::vector<UChar>& units,
                            const std::vector<std::ptrdiff_t>& offsets, bool flush, Bytes& out) {
    const UChar* source = units.data();
    const UChar* const end = source + units.size();
    char bytes[8192];
    for (;;) {
        char* target = bytes;
        UErrorCode error = U_ZERO_ERROR;
        ucnv_fromUnicode(icu_.get(), &target, bytes + sizeof bytes, &source, end, nullptr, flush,
                         &error);
        out.append(bytes, target);
        if (error == U_BUFFER_OVERFLOW_ERROR) continue;
        if (!IsStopped(error)) return;
        UChar bad[8];
        int8_t length = std::size(bad);
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidUChars(icu_.get(), bad, &length, &ignored);
        const std::size_t index = static_cast<std::size_t>(source - units.data()) - length;
        char32_t code = bad[0];
        if (length == 2 && IsHighSurrogate(bad[0])) code = Paired(bad[0], bad[1]);
        throw Unencodable(Shown(code), encoding_, index < offsets.size() ? offsets[index] : 0);
    }
}

template <class Whole>
void Converter::Stitched(const char* begin, const char* end, bool last, const Whole& whole) {
    const char* const callBegin = begin;
    if (!carried_.empty()) {
        // The character the call before cut short, completed by this call's first bytes: the
        // characters the carried bytes begin go first, then the call's from where they end.
        const auto had = static_cast<std::ptrdiff_t>(carried_.size());
        const auto more = std::min<std::ptrdiff_t>(kLongestCharacter, end - begin);
        std::string joined = carried_ + std::string(begin, static_cast<std::size_t>(more));
        const char* const joinedEnd = joined.data() + joined.size();
        const bool all = more == end - begin;
        const char* const cut = last && all ? joinedEnd : CutCharacter(joined.data(), joinedEnd);
        if (cut < joined.data() + had) {  // still cut short: the call was shorter than it
            carried_ = std::move(joined);
            return;
        }
        const char* next = joined.data();
        while (next < joined.data() + had) next += CharacterAt(next, joinedEnd).length;
        carried_.clear();
        whole(joined.data(), next, -had, last && all && next == joinedEnd);
        begin += (next - joined.data()) - had;
    }
    const char* const stop = last ? end : CutCharacter(begin, end);
    carried_.assign(stop, end);
    whole(begin, stop, begin - callBegin, last);
}

void Converter::CheckUtf8(const char* begin, const char* end, std::int64_t at, bool last) const {
    for (const char* p = AsciiEnd(begin, end); p < end; p = AsciiEnd(p, end)) {
        const Character c = CharacterAt(p, end);
        if (!c.sequence) {
            if (last && CutCharacter(p, end) == p) EndsInside();
            Broken(at + (p - begin), p, 1);
        }
        p += c.length;
    }
}

void Converter::EndsInside() const {
    throw BrokenText("the text ends inside a " + encoding_.Title() + " character" +
                     (marked_ ? ", as its byte-order mark says the text is" : ""));
}

void Converter::DecodeUtf16(const char* begin, const char* end, bool last, Bytes& out) {
    const char* p = begin;
    // Three bytes of UTF-8 at most for each unit and for a unit the call before cut, and one
    // more where a pair the call before began ends in four; and the 16 bytes more that a block
    // of units may store.
    char* to = out.Room(3 * (static_cast<std::size_t>(end - begin) / 2 + 1) + 1 + 16);
    if (!carried_.empty() && p < end) {  // the first byte of a unit the call before cut
        const char unit[2] = {carried_[0], *p++};
        carried_.clear();
        to = TakeUnit(static_cast<std::uint16_t>(UnitAt(unit, asciiAt_)), taken_ - 1, to);
    }
    const bool big = asciiAt_ == 1;
    const bool unitBlocks = UnitBlocks();
    while (end - p >= 2) {
        if (high_ == 0 && end - p >= 2 * kUnitBlock) {
            if (unitBlocks) {
                const BlocksDone done = Utf16ToUtf8Blocks(p, end, to, big);
                if (done.from != p) {
                    p = done.from;
                    to = done.to;
                    continue;
                }
            } else if (NarrowBlock(p, to, big)) {
                p += 2 * kUnitBlock;
                to += kUnitBlock;
                continue;
            }
        }
        const char* const stop = p + std::min<std::ptrdiff_t>(2 * kUnitBlock, (end - p) & ~1);
        const int lowAt = asciiAt_;  // kept in a register: the writes through to may alias
        for (; p < stop; p += 2) {
            const std::uint32_t unit = UnitAt(p, lowAt);
            if ((unit & 0xF800) == 0xD800 || high_ != 0) {  // a surrogate: rare
                to = TakeUnit(static_cast<std::uint16_t>(unit), taken_ + (p - begin), to);
                continue;
            }
            // One to three bytes, without a branch on which: by the length's lead bits and
            // shifts, three are written, as many kept.
            static constexpr std::uint32_t kLead[] = {0, 0, 0xC0, 0xE0};
            static constexpr std::uint32_t kSecondShift[] = {0, 0, 0, 6};
            const std::uint32_t length = 1 + (unit >= 0x80) + (unit >= 0x800);
            to[0] = static_cast<char>(kLead[length] | unit >> (6 * (length - 1)));
            to[1] = static_cast<char>(0x80 | ((unit >> kSecondShift[length]) & 0x3F));
            to[2] = static_cast<char>(0x80 | (unit & 0x3F));
            to += length;
        }
    }
    out.Done(to);
    if (p < end) carried_ += *p;  // at most one byte: the first of a unit cut short
    taken_ += end - begin;
    if (last && (high_ != 0 || !carried_.empty())) EndsInside();
}

char* Converter::TakeUnit(std::uint16_t unit, std::int64_t at, char* to) {
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high_ != 0) {
        if (!low) BrokenUnit(highAt_, high_);
        to = PutUtf8(Paired(high_, unit), to);
        high_ = 0;
    } else if (IsHighSurrogate(unit)) {
        high_ = unit;
        highAt_ = at;
    } else if (low) {
        BrokenUnit(at, unit);
    } else {
        to = PutUtf8(unit, to);
    }
    return to;
}

void Converter::Encode(const char* begin, const char* end, bool last, Bytes& out) {
    Stitched(begin, end, last,
             [&](const char* from, const char* to, std::ptrdiff_t base, bool ends) {
                 if (textStart_ && from < to) {
                     textStart_ = false;
                     if (encoding_.ByteOrderMark().empty() &&
                         std::string_view(from, static_cast<std::size_t>(to - from))
                             .starts_with(kByteOrderMark)) {
                         from += kByteOrderMark.size();
                         base += static_cast<std::ptrdiff_t>(kByteOrderMark.size());
                     }
                 }
                 EncodeWhole(from, to, base, ends, out);
             });
}

void Converter::EncodeWhole(const char* begin, const char* end, std::ptrdiff_t base, bool flush,
                            Bytes& out) {
    if (unit_ == 1) {  // UTF-8 is written as it is, valid or not, as it was read
        out.append(begin, end);
        return;
    }
    // The characters one after the other: a block at once where block(p) takes one (it
    // returns how many bytes it took, or 0), the others each read without a branch on its
    // length where the text has four bytes left (take; a byte that is no UTF-8 is code -1).
    const auto each = [&](auto&& block, auto&& take) {
        for (const char* p = begin; p < end;) {
            if (end - p >= kUnitBlock) {
                if (const std::ptrdiff_t taken = block(p)) {
                    p += taken;
                    continue;
                }
            }
            for (const char* const stop = std::min(end, p + kUnitBlock); p < stop;) {
                Code c = end - p >= 4 ? WellFormedAt(p) : Code{0, 0};
                if (c.length == 0) {
                    const Character slow = CharacterAt(p, end);
                    c = {slow.sequence || slow.code < 0x80 ? slow.code : char32_t(-1),
                         static_cast<std::uint32_t>(slow.length)};
                }
                take(c.code, p, base + (p - begin));
                p += c.length;
            }
        }
    };
    if (kind() == Kind::Table) {  // a byte for each character, which has one byte at least
        char* to = out.Room(static_cast<std::size_t>(end - begin));
        // Kept in registers: the writes through to may alias the members.
        const std::int16_t* const byteOf = byteOf_.data();
        const bool asciiSame = asciiSame_, unitBlocks = UnitBlocks();
        each(
            [&](const char* p) -> std::ptrdiff_t {
                if (unitBlocks) {  // 32 bytes are stored at to, within the room of p's
                    const BlocksDone done = Utf8ToPageBlocks(p, end, to, byteOf, asciiSame);
                    to = done.to;
                    return done.from - p;
                }
                if (!asciiSame || !AsciiBlock(p)) return 0;
                std::memcpy(to, p, kUnitBlock);
                to += kUnitBlock;
                return kUnitBlock;
            },
            [&](char32_t code, const char* p, std::ptrdiff_t at) {
                const std::int16_t byte = code < 0x10000 ? byteOf[code] : std::int16_t{-1};
                *to++ = byte >= 0 ? static_cast<char>(byte) : Unwritable(code, p, at);
            });
        return out.Done(to);
    }
    if (unit_ == 2) {  // UTF-16: two bytes for each byte of UTF-8 at most
        char* to = out.Room(2 * static_cast<std::size_t>(end - begin));
        const int lowAt = asciiAt_;  // kept in a register: the writes through to may alias
        const bool big = lowAt == 1;
        const bool unitBlocks = UnitBlocks();
        const auto put = [&](std::uint32_t unit) {
            PutUnit(unit, to, lowAt);
            to += 2;
        };
        each(
            [&](const char* p) -> std::ptrdiff_t {
                if (unitBlocks) {
                    const BlocksDone done = Utf8ToUtf16Blocks(p, end, to, big);
                    to = done.to;
                    return done.from - p;
                }
                if (!AsciiBlock(p)) return 0;
                WidenBlock(p, to, big);
                to += 2 * kUnitBlock;
                return kUnitBlock;
            },
            [&](char32_t code, const char* p, std::ptrdiff_t at) {
                if (code < 0x10000) return put(code);
                if (code == char32_t(-1)) Unwritable(code, p, at);
                put(0xD800 + ((code - 0x10000) >> 10));
                put(0xDC00 + ((code - 0x10000) & 0x3FF));
            });
        return out.Done(to);
    }
    std::vector<UChar> units;
    std::vector<std::ptrdiff_t> offsets;
    for (const char* p = begin; p < end;) {
        const Character c = CharacterAt(p, end);
        const std::ptrdiff_t at = base + (p - begin);
        if (!c.sequence && c.code >= 0x80) throw Unencodable(ShownByte(*p), encoding_, at);
        if (c.code >= 0x10000) {
            units.push_back(static_cast<UChar>(0xD800 + ((c.code - 0x10000) >> 10)));
            offsets.push_back(at);
            units.push_back(static_cast<UChar>(0xDC00 + ((c.code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<UChar>(c.code));
        }
        offsets.push_back(at);
        p += c.length;
    }
    EncodeByIcu(units, offsets, flush, out);
}

Decoder::Decoder(const EncodingRead& read) : converter_(std::make_unique<Converter>(read, true)) {}
Decoder::~Decoder() = default;
void Decoder::Decode(const char* begin, const char* end, bool last, Bytes& out) {
    converter_->Decode(begin, end, last, out);
}
void Decoder::Decode(const char* begin, const char* end, bool last, std::string& out) {
    scratch_.clear();
    converter_->Decode(begin, end, last, scratch_);
    out.append(scratch_.data(), scratch_.size());
}

Encoder::Encoder(const EncodingRead& read) : converter_(std::make_unique<Converter>(read, false)) {}
Encoder::~Encoder() = default;
void Encoder::Encode(const char* begin, const char* end, bool last, Bytes& out) {
    converter_->Encode(begin, end, last, out);
}
void Encoder::Encode(const char* begin, const char* end, bool last, std::string& out) {
    scratch_.clear();
    converter_->Encode(begin, end, last, scratch_);
    out.append(scratch_.data(), scratch_.size());
}

void CheckWritable(std::string_view text, const TextEncoding& encoding) {
    if (encoding.IsUtf8()) return;
    std::string ignored;
    Encoder({encoding}).Encode(text.data(), text.data() + text.size(), true, ignored);
}

EncodingRead DecideEncoding(std::string_view start, const EncodingChoice& choice) {
    if (std::optional<TextEncoding> marked = MarkOf(start)) {
        const bool chosen = !choice.automatic && *marked == choice.encoding;
        return {*std::move(marked), true, false, chosen};
    }
    if (!choice.automatic) return {choice.encoding, false, false, true};
    const bool whole = start.size() < kDecidingSize;
    start = start.substr(0, kDecidingSize);
    // UTF-16 text holds NUL bytes (its ASCII's high bytes); other text hardly ever does.
    if (start.find('\0') != std::string_view::npos) {
        if (ReadsAsUtf16(start, whole, 0)) return {TextEncoding::Named("UTF-16LE")};
        if (ReadsAsUtf16(start, whole, 1)) return {TextEncoding::Named("UTF-16BE")};
    }
    const char* const end = whole ? start.data() + start.size()
                                  : CutCharacter(start.data(), start.data() + start.size());
    const Utf8Evidence found = WeighUtf8(start.data(), end);
    if (found.invalid == 0 || found.valid > kUtf8Evidence * found.invalid) return {};
    if (choice.encoding.IsUtf8()) return {};
    try {  // a byte the page leaves undefined: not the page after all, so UTF-8
        std::string ignored;
        Decoder({choice.encoding})
            .Decode(start.data(), start.data() + start.size(), whole, ignored);
    } catch (const BrokenText&) {
        EncodingRead utf8;
        utf8.notThePage = true;
        return utf8;
    }
    return {choice.encoding, false, true};
}

std::optional<EncodingRead> EncodingOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string start;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        start.resize(kDecidingSize);
        std::size_t read = 0;
        for (ssize_t n; read < start.size() &&
                        (n = ::read(fd, start.data() + read, start.size() - read)) > 0;) {
            read += static_cast<std::size_t>(n);
        }
        start.resize(read);
    }
    ::close(fd);
    if (start.empty()) return std::nullopt;
    return DecideEncoding(start, {});
}

}  // namespace plaitrex
