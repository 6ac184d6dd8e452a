// Any bytes written from UTF-8 as UTF-16 or in a code page and read back, whole and in pieces
// of random sizes (which cut characters, pairs and the blocks the conversions take): in UTF-16
// the same units as the engine's own reading of one character at a time, refused at the same
// byte; and any bytes read in the encoding: the same characters, or the same refusal, however
// they are cut, and written back as the same bytes.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/characters.h"
#include "engine/text_encoding.h"
#include "engine/translate.h"
#include "tests/fuzz/check.h"

namespace {

using plaitrex::fuzz::Check;

// Pieces of random sizes, up to 96 bytes, so that every cut falls anywhere.
class Cuts {
public:
    explicit Cuts(std::uint32_t seed) : seed_(seed) {}
    std::size_t Next() {
        seed_ = seed_ * 1103515245 + 12345;
        return 1 + (seed_ >> 16) % 96;
    }

private:
    std::uint32_t seed_;
};

template <class Convert>
std::string InPieces(const std::string& text, std::uint32_t seed, const Convert& convert) {
    std::string out;
    Cuts cuts(seed);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t piece = std::min(cuts.Next(), text.size() - at);
        convert(text.data() + at, text.data() + at + piece, at + piece == text.size(), out);
        at += piece;
    }
    if (text.empty()) convert(text.data(), text.data(), true, out);
    return out;
}

// The UTF-16 of text as its characters, one at a time, say; refusedAt: where the first byte
// that is no UTF-8 is, or -1.
std::string UnitsOf(const std::string& text, bool big, std::ptrdiff_t& refusedAt) {
    std::string units;
    const auto put = [&](char32_t unit) {
        units += static_cast<char>(big ? unit >> 8 : unit & 0xFF);
        units += static_cast<char>(big ? unit & 0xFF : unit >> 8);
    };
    refusedAt = -1;
    for (const char* p = text.data(); p < text.data() + text.size();) {
        const plaitrex::Character c = plaitrex::CharacterAt(p, text.data() + text.size());
        if (!c.sequence && c.code >= 0x80) {
            refusedAt = p - text.data();
            break;
        }
        if (c.code >= 0x10000) {
            put(0xD800 + ((c.code - 0x10000) >> 10));
            put(0xDC00 + ((c.code - 0x10000) & 0x3FF));
        } else {
            put(c.code);
        }
        p += c.length;
    }
    return units;
}

// The text read in read's encoding, whole and in pieces alike: the characters, or why not.
struct Read {
    std::string text, why;
};
Read Decoded(const plaitrex::EncodingRead& read, const std::string& bytes, std::uint32_t seed) {
    Read whole, pieces;
    try {
        plaitrex::Decoder(read).Decode(bytes.data(), bytes.data() + bytes.size(), true, whole.text);
    } catch (const plaitrex::BrokenText& broken) {
        whole.why = broken.what();
    }
    try {
        plaitrex::Decoder decoder(read);
        pieces.text =
            InPieces(bytes, seed, [&](const char* b, const char* e, bool last, std::string& out) {
                decoder.Decode(b, e, last, out);
            });
    } catch (const plaitrex::BrokenText& broken) {
        pieces.why = broken.what();
    }
    Check(whole.why == pieces.why, "read in pieces, refused otherwise");
    Check(!whole.why.empty() || pieces.text == whole.text, "read in pieces, other characters");
    return whole;
}

// The text written in read's encoding, whole and in pieces alike; refusedAt: where the whole
// was refused, or -1.
std::string Encoded(const plaitrex::EncodingRead& read, const std::string& text, std::uint32_t seed,
                    std::ptrdiff_t& refusedAt) {
    std::string whole, pieces;
    refusedAt = -1;
    try {
        plaitrex::Encoder(read).Encode(text.data(), text.data() + text.size(), true, whole);
    } catch (const plaitrex::Unencodable& refused) {
        refusedAt = refused.At();
    }
    bool refusedInPieces = false;
    try {
        plaitrex::Encoder encoder(read);
        pieces =
            InPieces(text, seed, [&](const char* b, const char* e, bool last, std::string& out) {
                encoder.Encode(b, e, last, out);
            });
    } catch (const plaitrex::Unencodable&) {
        refusedInPieces = true;
    }
    Check(refusedInPieces == (refusedAt != -1), "written in pieces, refused otherwise");
    Check(refusedAt != -1 || pieces == whole, "written in pieces, other bytes");
    return whole;
}

}  // namespace

// The first byte chooses the encoding: UTF-16 LE or BE, checked against the characters' own
// units; windows-1251, or windows-1252 as Automatic's fallback page (which keeps the bytes it
// leaves undefined), checked by the way back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const char* const names[] = {"UTF-16LE", "UTF-16BE", "windows-1251", "windows-1252"};
    const int chosen = data[0] % 4;
    const bool big = chosen == 1, unicode = chosen < 2;
    const plaitrex::EncodingRead read{plaitrex::TextEncoding::Named(names[chosen]), false,
                                      chosen == 3};
    const std::uint32_t seed = data[1] + 1u;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::ptrdiff_t refusedAt;
    const std::string written = Encoded(read, text, seed, refusedAt);
    if (unicode) {
        std::ptrdiff_t notUtf8;
        const std::string expected = UnitsOf(text, big, notUtf8);
        Check(refusedAt == notUtf8, "refused at another byte than the first that is no UTF-8");
        Check(refusedAt != -1 || written == expected, "other units than the characters' own");
    }
    if (refusedAt == -1) {
        // a page has no byte-order mark, and a text's own is not written in it
        const bool markLeft = !unicode && text.starts_with(plaitrex::kByteOrderMark);
        const Read back = Decoded(read, written, seed + 1);
        Check(back.why.empty() && back.text == text.substr(markLeft ? 3 : 0),
              "read back, other characters");
    }

    // The bytes themselves read in the encoding, and written back.
    const Read asRead = Decoded(read, text, seed + 2);
    if (asRead.why.empty()) {
        std::ptrdiff_t none;
        Check(Encoded(read, asRead.text, seed + 3, none) == text && none == -1,
              "read, not written back as the same bytes");
    }
    return 0;
}
