// Any bytes written from UTF-8 as UTF-16 and read back, whole and in pieces of random sizes
// (which cut characters, pairs and the blocks the conversions take), against the engine's own
// reading of one character at a time: the same units, refused at the same byte; and any bytes
// read as UTF-16: the same characters, or the same refusal, however they are cut.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/characters.h"
#include "engine/text_encoding.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool big = data[0] & 1;
    const std::uint32_t seed = data[1] + 1u;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const plaitrex::EncodingRead read{plaitrex::TextEncoding::Named(big ? "UTF-16BE" : "UTF-16LE")};

    std::ptrdiff_t refusedAt;
    const std::string expected = UnitsOf(text, big, refusedAt);
    try {
        std::string units;
        plaitrex::Encoder(read).Encode(text.data(), text.data() + text.size(), true, units);
        Check(refusedAt == -1, "a byte that is no UTF-8 was written");
        Check(units == expected, "other units than the characters' own");
    } catch (const plaitrex::Unencodable& refused) {
        Check(refused.At() == refusedAt, "refused at another byte");
    }
    if (refusedAt == -1) {
        plaitrex::Encoder encoder(read);
        const std::string pieces =
            InPieces(text, seed, [&](const char* b, const char* e, bool last, std::string& out) {
                encoder.Encode(b, e, last, out);
            });
        Check(pieces == expected, "written in pieces, other units");
        plaitrex::Decoder decoder(read);
        const std::string back = InPieces(
            expected, seed + 1, [&](const char* b, const char* e, bool last, std::string& out) {
                decoder.Decode(b, e, last, out);
            });
        Check(back == text, "read back, other characters");
    }

    // The bytes themselves read as UTF-16: whole and in pieces alike.
    std::string whole, why;
    try {
        plaitrex::Decoder(read).Decode(text.data(), text.data() + text.size(), true, whole);
    } catch (const plaitrex::BrokenText& broken) {
        why = broken.what();
    }
    std::string pieces, piecesWhy;
    try {
        plaitrex::Decoder decoder(read);
        pieces = InPieces(text, seed + 2,
                          [&](const char* b, const char* e, bool last, std::string& out) {
                              decoder.Decode(b, e, last, out);
                          });
    } catch (const plaitrex::BrokenText& broken) {
        piecesWhy = broken.what();
    }
    Check(why == piecesWhy, "read in pieces, refused otherwise");
    if (why.empty()) {
        Check(pieces == whole, "read in pieces, other characters");
        std::ptrdiff_t none;
        Check(UnitsOf(whole, big, none) == text && none == -1, "read, not its units' characters");
    }
    return 0;
}
