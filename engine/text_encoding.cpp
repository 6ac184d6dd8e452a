#include "engine/text_encoding.h"

#include <fcntl.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <vector>

#include "engine/characters.h"

namespace plaitrex {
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

// A character as a message shows it: itself in quotes where it can stand alone, else its code.
std::string Shown(char32_t code) {
    if (!WhyNotAlone(code).empty()) {
        char name[12];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
        return name;
    }
    char utf8[4];
    const int n = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    utf8[0] = static_cast<char>(n == 1 ? code : kLead[n] | (code >> (6 * (n - 1))));
    for (int i = 1; i < n; ++i)
        utf8[i] = static_cast<char>(0x80 | ((code >> (6 * (n - 1 - i))) & 0x3F));
    return "'" + std::string(utf8, static_cast<std::size_t>(n)) + "'";
}

std::string ShownByte(char byte) {
    char text[20];
    std::snprintf(text, sizeof text, "the byte 0x%02X", static_cast<unsigned char>(byte));
    return text;
}

// Appends a code point as UTF-8.
void PutUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        const char bytes[] = {static_cast<char>(0xC0 | (code >> 6)),
                              static_cast<char>(0x80 | (code & 0x3F))};
        out.append(bytes, 2);
    } else if (code < 0x10000) {
        const char bytes[] = {static_cast<char>(0xE0 | (code >> 12)),
                              static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (code & 0x3F))};
        out.append(bytes, 3);
    } else {
        const char bytes[] = {static_cast<char>(0xF0 | (code >> 18)),
                              static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                              static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (code & 0x3F))};
        out.append(bytes, 4);
    }
}

bool IsHighSurrogate(UChar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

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
    if (name_ == "UTF-8") return "\xEF\xBB\xBF"sv;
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
// at the start; UTF-16 and UTF-8 pass their ASCII units over without ICU; everything else, and
// what those leave, goes through ICU's converter as a stream, which keeps a character cut short
// until the next piece.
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

    void Decode(const char* begin, const char* end, bool last, std::string& out);
    void Encode(const char* begin, const char* end, bool last, std::string& out);

private:
    enum class Kind { Table, Units, Icu };
    struct Decoded {
        char bytes[3];
        std::uint8_t length;  // 0: the page leaves the byte undefined
    };

    Kind kind() const {
        return !decoded_.empty() ? Kind::Table : unit_ != 0 ? Kind::Units : Kind::Icu;
    }
    void MakeTables(bool decoding);
    // ICU's part: [begin, end) to UTF-8 through UTF-16.
    void DecodeByIcu(const char* begin, const char* end, bool flush, std::string& out);
    // ICU's part: the UTF-16 of [begin, end) of UTF-8 into the encoding; offsets says where in
    // the call's text each unit's character began.
    void EncodeByIcu(const std::vector<UChar>& units, const std::vector<std::ptrdiff_t>& offsets,
                     bool flush, std::string& out);
    [[noreturn]] void Broken(std::int64_t at, const char* bytes, std::size_t n) const;
    // Encodes [begin, end), whole characters, the first at offset base of the call's text.
    void EncodeWhole(const char* begin, const char* end, std::ptrdiff_t base, bool flush,
                     std::string& out);
    // Encodes one character of a call's text, at offset at, by the tables.
    void EncodeCharacter(const Character& c, const char* p, std::ptrdiff_t at, std::string& out);
    // Puts the UTF-16 ASCII units that begin [p, end) across; returns where they end.
    const char* PassAscii(const char* p, const char* end, std::string& out);
    // Hands [begin, end) on to whole(from, to, offset of from in the call's text, whether the
    // text ends at to) in whole UTF-8 characters: a character the call's end cuts short waits
    // for the next call.
    template <class Whole>
    void Stitched(const char* begin, const char* end, bool last, const Whole& whole);
    // Refuses a byte of [begin, end), which begins at offset at of the text, that is no UTF-8.
    void CheckUtf8(const char* begin, const char* end, std::int64_t at, bool last) const;
    [[noreturn]] void EndsInside() const;
    void DecodeUtf16(const char* begin, const char* end, bool last, std::string& out);
    // One UTF-16 unit, at offset at of the text.
    void TakeUnit(std::uint16_t unit, std::int64_t at, std::string& out);
    std::uint16_t UnitAt(const char* p) const {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(p[asciiAt_]) |
                                          static_cast<unsigned char>(p[1 - asciiAt_]) << 8);
    }
    std::array<char, 2> UnitBytes(std::uint16_t unit) const {
        std::array<char, 2> bytes;
        bytes[asciiAt_] = static_cast<char>(unit & 0xFF);
        bytes[1 - asciiAt_] = static_cast<char>(unit >> 8);
        return bytes;
    }
    TextEncoding encoding_;
    bool keepUndefined_;
    bool marked_;
    IcuConverter icu_;
    int unit_ = 0;     // UTF-8's or UTF-16's code unit, read without ICU: 1 or 2; 0 for none
    int asciiAt_ = 0;  // in UTF-16's unit, the byte that holds the lower 8 bits
    std::vector<Decoded> decoded_;                      // the table of a code page, by byte
    std::vector<std::array<std::int16_t, 256>> pages_;  // its reverse, by the code's top byte
    std::array<std::uint8_t, 256> pageOf_{};            // 1 + the page in pages_, or 0
    bool asciiSame_ = true;                             // the page's bytes below 128 are ASCII
    std::int64_t taken_ = 0;                            // the bytes of the calls before
    UChar high_ = 0;           // a high surrogate whose low one is still to come
    std::int64_t highAt_ = 0;  // where it is in the text
    std::string carried_;      // a character (or a unit) cut short by a call's end
    bool textStart_ = true;    // nothing of the text was encoded yet
};

void Converter::MakeTables(bool decoding) {
    decoded_.resize(256);
    const bool windows = encoding_.Name().starts_with("windows-");
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        UChar units[4];
        UErrorCode error = U_ZERO_ERROR;
        ucnv_reset(icu_.get());
        const int32_t n = ucnv_toUChars(icu_.get(), units, 4, &in, 1, &error);
        // ICU reads a byte a Windows code page leaves undefined as the C1 control of its value.
        if (U_FAILURE(error) || n != 1 || (windows && units[0] >= 0x80 && units[0] < 0xA0))
            continue;
        std::string utf8;
        PutUtf8(units[0], utf8);
        Decoded& d = decoded_[static_cast<std::size_t>(byte)];
        utf8.copy(d.bytes, utf8.size());
        d.length = static_cast<std::uint8_t>(utf8.size());
        if (byte < 0x80 && units[0] != byte) asciiSame_ = false;
        if (decoding) continue;
        std::uint8_t& page = pageOf_[units[0] >> 8];
        if (page == 0) {
            pages_.emplace_back().fill(-1);
            page = static_cast<std::uint8_t>(pages_.size());
        }
        pages_[page - 1][units[0] & 0xFF] = static_cast<std::int16_t>(byte);
    }
    ucnv_reset(icu_.get());
}

void Converter::Broken(std::int64_t at, const char* bytes, std::size_t n) const {
    std::string why = "byte " + std::to_string(at + 1) + " is not " + encoding_.Title() + " (" +
                      Hex(bytes, n) + ")";
    if (marked_) why += ", as its byte-order mark says the text is";
    throw BrokenText(why);
}

void Converter::DecodeByIcu(const char* begin, const char* end, bool flush, std::string& out) {
    UChar units[4096];
    const char* source = begin;
    for (;;) {
        UChar* target = units;
        if (high_ != 0) *target++ = high_;
        high_ = 0;
        UErrorCode error = U_ZERO_ERROR;
        ucnv_toUnicode(icu_.get(), &target, units + std::size(units), &source, end, nullptr, flush,
                       &error);
        std::size_t n = static_cast<std::size_t>(target - units);
        // A pair that the end of the units cuts is completed by the next round.
        if (n > 0 && IsHighSurrogate(units[n - 1]) && error == U_BUFFER_OVERFLOW_ERROR)
            high_ = units[--n];
        for (std::size_t i = 0; i < n; ++i) {
            char32_t code = units[i];
            if (IsHighSurrogate(units[i]) && i + 1 < n)
                code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
            PutUtf8(code, out);
        }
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
        out.append(bad, static_cast<std::size_t>(length));  // the fallback page's own
    }
    taken_ += end - begin;
}

const char* Converter::PassAscii(const char* p, const char* end, std::string& out) {
    const char* const from = p;
    while (end - p >= 2 && static_cast<unsigned char>(p[asciiAt_]) < 0x80 && p[1 - asciiAt_] == 0)
        p += 2;
    const std::size_t had = out.size();
    out.resize(had + static_cast<std::size_t>(p - from) / 2);
    char* to = out.data() + had;
    for (const char* unit = from + asciiAt_; unit < p; unit += 2) *to++ = *unit;
    return p;
}

void Converter::Decode(const char* begin, const char* end, bool last, std::string& out) {
    switch (kind()) {
        case Kind::Table:
            for (const char* p = begin; p < end;) {
                if (asciiSame_) {
                    const char* const ascii = AsciiEnd(p, end);
                    out.append(p, ascii);
                    if ((p = ascii) == end) break;
                }
                const Decoded& d = decoded_[static_cast<unsigned char>(*p)];
                if (d.length != 0) {
                    out.append(d.bytes, d.length);
                } else if (keepUndefined_) {
                    out += *p;
                } else {
                    Broken(taken_ + (p - begin), p, 1);
                }
                ++p;
            }
            taken_ += end - begin;
            return;
        case Kind::Units:
            if (unit_ == 2) {
                DecodeUtf16(begin, end, last, out);
                return;
            }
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

void Converter::EncodeCharacter(const Character& c, const char* p, std::ptrdiff_t at,
                                std::string& out) {
    if (c.sequence) {
        const std::uint8_t page = c.code < 0x10000 ? pageOf_[c.code >> 8] : 0;
        const std::int16_t byte = page == 0 ? -1 : pages_[page - 1][c.code & 0xFF];
        if (byte < 0) throw Unencodable(Shown(c.code), encoding_, at);
        out += static_cast<char>(byte);
    } else if (c.code >= 0x80 && keepUndefined_ && decoded_[c.code].length == 0) {
        out += *p;  // read as it was, written as it was
    } else if (c.code >= 0x80) {
        throw Unencodable(ShownByte(*p), encoding_, at);
    } else {
        EncodeCharacter({1, c.code, true}, p, at, out);
    }
}

void Converter::EncodeByIcu(const std::vector<UChar>& units,
                            const std::vector<std::ptrdiff_t>& offsets, bool flush,
                            std::string& out) {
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
        if (length == 2 && IsHighSurrogate(bad[0]))
            code = 0x10000 + ((code - 0xD800) << 10) + (bad[1] - 0xDC00);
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

void Converter::DecodeUtf16(const char* begin, const char* end, bool last, std::string& out) {
    const char* p = begin;
    if (!carried_.empty() && p < end) {  // the first byte of a unit the call before cut
        const char unit[2] = {carried_[0], *p++};
        carried_.clear();
        TakeUnit(UnitAt(unit), taken_ - 1, out);
    }
    while (end - p >= 2) {
        if (high_ == 0 && (p = PassAscii(p, end, out), end - p < 2)) break;
        TakeUnit(UnitAt(p), taken_ + (p - begin), out);
        p += 2;
    }
    if (p < end) carried_ += *p;  // at most one byte: the first of a unit cut short
    taken_ += end - begin;
    if (last && (high_ != 0 || !carried_.empty())) EndsInside();
}

void Converter::TakeUnit(std::uint16_t unit, std::int64_t at, std::string& out) {
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high_ != 0) {
        if (!low) Broken(highAt_, UnitBytes(high_).data(), 2);
        PutUtf8(0x10000 + ((char32_t{high_} - 0xD800) << 10) + (unit - 0xDC00), out);
        high_ = 0;
    } else if (IsHighSurrogate(unit)) {
        high_ = unit;
        highAt_ = at;
    } else if (low) {
        Broken(at, UnitBytes(unit).data(), 2);
    } else {
        PutUtf8(unit, out);
    }
}

void Converter::Encode(const char* begin, const char* end, bool last, std::string& out) {
    Stitched(
        begin, end, last, [&](const char* from, const char* to, std::ptrdiff_t base, bool ends) {
            if (textStart_ && from < to) {
                textStart_ = false;
                const std::string_view mark = "\xEF\xBB\xBF";
                if (encoding_.ByteOrderMark().empty() &&
                    std::string_view(from, static_cast<std::size_t>(to - from)).starts_with(mark)) {
                    from += mark.size();
                    base += static_cast<std::ptrdiff_t>(mark.size());
                }
            }
            EncodeWhole(from, to, base, ends, out);
        });
}

void Converter::EncodeWhole(const char* begin, const char* end, std::ptrdiff_t base, bool flush,
                            std::string& out) {
    if (unit_ == 1) {  // UTF-8 is written as it is, valid or not, as it was read
        out.append(begin, end);
        return;
    }
    if (kind() == Kind::Table) {
        for (const char* p = begin; p < end;) {
            if (asciiSame_) {
                const char* const ascii = AsciiEnd(p, end);
                out.append(p, ascii);
                if ((p = ascii) == end) break;
            }
            const Character c = CharacterAt(p, end);
            EncodeCharacter(c, p, base + (p - begin), out);
            p += c.length;
        }
        return;
    }
    std::vector<UChar> units;
    std::vector<std::ptrdiff_t> offsets;
    for (const char* p = begin; p < end;) {
        if (unit_ == 2) {  // UTF-16: ASCII needs no ICU
            const char* const ascii = AsciiEnd(p, end);
            if (ascii != p) {
                EncodeByIcu(units, offsets, false, out);
                units.clear();
                offsets.clear();
                const std::size_t had = out.size();
                out.resize(had + 2 * static_cast<std::size_t>(ascii - p), '\0');
                for (char* to = out.data() + had + asciiAt_; p < ascii; to += 2) *to = *p++;
                continue;
            }
        }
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
void Decoder::Decode(const char* begin, const char* end, bool last, std::string& out) {
    converter_->Decode(begin, end, last, out);
}

Encoder::Encoder(const EncodingRead& read) : converter_(std::make_unique<Converter>(read, false)) {}
Encoder::~Encoder() = default;
void Encoder::Encode(const char* begin, const char* end, bool last, std::string& out) {
    converter_->Encode(begin, end, last, out);
}

void CheckWritable(std::string_view text, const TextEncoding& encoding) {
    if (encoding.IsUtf8()) return;
    std::string ignored;
    Encoder({encoding}).Encode(text.data(), text.data() + text.size(), true, ignored);
}

EncodingRead DecideEncoding(std::string_view start, const EncodingChoice& choice) {
    if (!choice.automatic) {
        const std::string_view mark = choice.encoding.ByteOrderMark();
        return {choice.encoding, !mark.empty() && start.starts_with(mark), false, true};
    }
    for (const char* name : {"UTF-8", "UTF-16LE", "UTF-16BE"}) {
        const TextEncoding unicode = TextEncoding::Named(name);
        if (start.starts_with(unicode.ByteOrderMark())) return {unicode, true};
    }
    const bool whole = start.size() < kDecidingSize;
    start = start.substr(0, kDecidingSize);
    const char* const end = whole ? start.data() + start.size()
                                  : CutCharacter(start.data(), start.data() + start.size());
    bool broken = false;
    for (const char* p = AsciiEnd(start.data(), end); p < end; p = AsciiEnd(p, end)) {
        const Character c = CharacterAt(p, end);
        if (c.sequence) return {};  // a multi-byte character: UTF-8
        broken = true;
        p += c.length;
    }
    if (!broken || choice.encoding.IsUtf8()) return {};
    try {  // a byte the page leaves undefined: read as it always was
        std::string ignored;
        Decoder({choice.encoding})
            .Decode(start.data(), start.data() + start.size(), whole, ignored);
    } catch (const BrokenText&) {
        return {};
    }
    return {choice.encoding, false, true};
}

std::optional<TextEncoding> MarkedEncoding(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    char start[3];
    const ssize_t n = ::read(fd, start, sizeof start);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    const std::string_view text(start, static_cast<std::size_t>(n));
    for (const char* name : {"UTF-8", "UTF-16LE", "UTF-16BE"}) {
        const TextEncoding unicode = TextEncoding::Named(name);
        if (text.starts_with(unicode.ByteOrderMark())) return unicode;
    }
    return std::nullopt;
}

}  // namespace plaitrex
