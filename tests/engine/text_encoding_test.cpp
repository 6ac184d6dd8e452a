#include "engine/text_encoding.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/characters.h"

namespace plaitrex {
namespace {

using namespace std::literals;

EncodingRead Read(const char* name, bool marked = false, bool fallback = false) {
    return {TextEncoding::Named(name), marked, fallback};
}

// Decodes the text handed over in the pieces that the cuts make.
std::string Decoded(const EncodingRead& read, std::string_view text,
                    const std::vector<std::size_t>& cuts) {
    Decoder decoder(read);
    std::string out;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        decoder.Decode(text.data() + from, text.data() + cut, false, out);
        from = cut;
    }
    decoder.Decode(text.data() + from, text.data() + text.size(), true, out);
    return out;
}

std::string Encoded(const EncodingRead& read, std::string_view text,
                    const std::vector<std::size_t>& cuts) {
    Encoder encoder(read);
    std::string out;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        encoder.Encode(text.data() + from, text.data() + cut, false, out);
        from = cut;
    }
    encoder.Encode(text.data() + from, text.data() + text.size(), true, out);
    return out;
}

// The ways to cut a text: whole, in two at every place, a byte at a time.
std::vector<std::vector<std::size_t>> Cuts(std::size_t size) {
    std::vector<std::vector<std::size_t>> cuts{{}};
    std::vector<std::size_t> bytes;
    for (std::size_t at = 0; at <= size; ++at) {
        cuts.push_back({at});
        bytes.push_back(at);
    }
    cuts.push_back(bytes);
    return cuts;
}

TEST(TextEncoding, NamesAsSettingsKeepThem) {
    const struct {
        const char* asked;
        const char* name;
        const char* title;
    } cases[] = {
        {"cp1252", "windows-1252", "windows-1252"},
        {"latin1", "ISO-8859-1", "ISO-8859-1"},
        {"utf-16le", "UTF-16LE", "UTF-16 LE"},
        {"UTF-16BE", "UTF-16BE", "UTF-16 BE"},
        {"utf8", "UTF-8", "UTF-8"},
        {"koi8-r", "KOI8-R", "KOI8-R"},
        {"ISO-8859-15", "ISO-8859-15", "ISO-8859-15"},
    };
    for (const auto& c : cases) {
        const TextEncoding encoding = TextEncoding::Named(c.asked);
        EXPECT_EQ(encoding.Name(), c.name) << c.asked;
        EXPECT_EQ(encoding.Title(), c.title) << c.asked;
        EXPECT_EQ(TextEncoding::Named(encoding.Name()), encoding) << c.asked;
    }
    EXPECT_EQ(TextEncoding::Named("UTF-16LE").ByteOrderMark(), "\xFF\xFE"sv);
    EXPECT_EQ(TextEncoding::Named("windows-1252").ByteOrderMark(), ""sv);
}

TEST(TextEncoding, RefusesNamesItCannotKeep) {
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"nonsense", "'nonsense' is no encoding ICU knows"},
        {"", "'' is no encoding ICU knows"},
        {"UTF-16", "'UTF-16' names no byte order: choose UTF-16LE or UTF-16BE"},
    };
    for (const auto& c : cases) {
        try {
            TextEncoding::Named(c.name);
            ADD_FAILURE() << c.name;
        } catch (const std::invalid_argument& refused) {
            EXPECT_STREQ(refused.what(), c.why);
        }
    }
}

// Each encoding's bytes, written out by hand, read as the same characters in pieces cut
// anywhere, and written back to the same bytes. The single-byte pages go by tables, UTF-16 and
// UTF-8 by ICU around their ASCII, Shift_JIS by ICU alone.
TEST(TextEncoding, DecodesAndEncodesInAnyPieces) {
    const struct {
        const char* name;
        std::string_view bytes;
        std::string_view utf8;
    } cases[] = {
        {"windows-1252", "Caf\xE9 \x80 \x9F\r\n", "Café € Ÿ\r\n"},
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2, a", "Привет, a"},
        {"ISO-8859-15", "\xA4 \xBD", "€ œ"},
        {"UTF-16LE",
         "\xFF\xFE"
         "C\0a\0f\0\xE9\0\r\0\n\0=\xD8\0\xDE!\0"sv,
         "\xEF\xBB\xBF"
         "Café\r\n😀!"},
        {"UTF-16BE", "\0C\0\xE9\xD8=\xDE\0\0\n\x20\xAC"sv, "Cé😀\n€"},
        {"UTF-8", "a\xC3\xA9 \xF0\x9F\x98\x80 plain ascii text\n", "aé 😀 plain ascii text\n"},
        {"Shift_JIS", "\x93\xFA\x96\x7B a", "日本 a"},
    };
    // Long runs of ASCII, which go 16 characters at a time, between Latin letters, in a text
    // written out here as Latin-1 is: each letter one code unit of its own value.
    std::string utf8, latin1, le, be;
    for (int i = 0; i < 12; ++i) {
        const std::string run = std::string(static_cast<std::size_t>(i * 7 % 40), 'a' + i) + "\n";
        utf8 += run + "é";
        latin1 += run + "\xE9";
        for (const char c : run + "\xE9") {
            le += std::string{c, '\0'};
            be += std::string{'\0', c};
        }
    }
    const struct {
        const char* name;
        std::string_view bytes, utf8;
    } longer[] = {{"windows-1252", latin1, utf8}, {"UTF-16LE", le, utf8}, {"UTF-16BE", be, utf8}};
    for (const auto& c : longer) {
        const EncodingRead read = Read(c.name);
        for (const auto& cuts : Cuts(c.bytes.size())) {
            EXPECT_EQ(Decoded(read, c.bytes, cuts), c.utf8) << c.name << " cut " << cuts.size();
        }
        for (const auto& cuts : Cuts(c.utf8.size())) {
            EXPECT_EQ(Encoded(read, c.utf8, cuts), c.bytes) << c.name << " cut " << cuts.size();
        }
    }
    for (const auto& c : cases) {
        const EncodingRead read = Read(c.name);
        for (const auto& cuts : Cuts(c.bytes.size())) {
            EXPECT_EQ(Decoded(read, c.bytes, cuts), c.utf8) << c.name << " cut " << cuts.size();
        }
        for (const auto& cuts : Cuts(c.utf8.size())) {
            EXPECT_EQ(Encoded(read, c.utf8, cuts), c.bytes) << c.name << " cut " << cuts.size();
        }
    }
}

// A byte a Windows code page leaves undefined, which ICU reads as a C1 control, is refused in
// a page the user chose, and kept as it is in Automatic's fallback page, both ways.
TEST(TextEncoding, UndefinedBytesOfACodePage) {
    const std::string_view text = "Caf\xE9 \x81 \x8D";
    try {
        Decoded(Read("windows-1252"), text, {});
        ADD_FAILURE();
    } catch (const BrokenText& broken) {
        EXPECT_STREQ(broken.what(), "byte 6 is not windows-1252 (81)");
    }
    const std::string kept = Decoded(Read("windows-1252", false, true), text, {});
    EXPECT_EQ(kept, "Café \x81 \x8D");
    EXPECT_EQ(Encoded(Read("windows-1252", false, true), kept, {}), text);
    EXPECT_THROW(Encoded(Read("windows-1252"), kept, {}), Unencodable);
}

TEST(TextEncoding, RefusesBrokenUnicodeWhereItIsBroken) {
    const struct {
        const char* name;
        bool marked;
        std::string_view bytes;
        const char* why;
    } cases[] = {
        {"UTF-16LE", true,
         "\xFF\xFE"
         "a\0\0\xD8"
         "b\0"sv,
         "byte 5 is not UTF-16 LE (00 D8), as its byte-order mark says the text is"},
        {"UTF-16LE", false, "a\0\0\xDC"sv, "byte 3 is not UTF-16 LE (00 DC)"},
        {"UTF-16BE", true, "\xFE\xFF\0a\0"sv,
         "the text ends inside a UTF-16 BE character, as its byte-order mark says the text is"},
        {"UTF-16LE", false, "a\0\0\xD8"sv, "the text ends inside a UTF-16 LE character"},
        {"UTF-8", false, "ab\xC3(", "byte 3 is not UTF-8 (C3)"},
        {"UTF-8", false, "ab\xC3", "the text ends inside a UTF-8 character"},
    };
    for (const auto& c : cases) {
        for (const auto& cuts : Cuts(c.bytes.size())) {
            try {
                Decoded(Read(c.name, c.marked), c.bytes, cuts);
                ADD_FAILURE() << c.why;
            } catch (const BrokenText& broken) {
                EXPECT_STREQ(broken.what(), c.why) << "cut " << cuts.size();
            }
        }
    }
}

TEST(TextEncoding, SaysWhatItCannotWriteAndWhere) {
    const struct {
        const char* name;
        std::string_view utf8;
        const char* what;
        std::ptrdiff_t at;
    } cases[] = {
        {"ISO-8859-1", "ab €", "'€' cannot be written in ISO-8859-1", 3},
        {"windows-1252", "Привет", "'П' cannot be written in windows-1252", 0},
        {"Shift_JIS", "日本 😀", "'😀' cannot be written in Shift_JIS", 7},
        {"UTF-16LE", "ab\xE9", "the byte 0xE9 cannot be written in UTF-16 LE", 2},
        {"windows-1252", "a\x85", "the byte 0x85 cannot be written in windows-1252", 1},
        {"windows-1252", "a\xC2\x85", "U+0085 cannot be written in windows-1252", -1},
    };
    for (const auto& c : cases) {
        try {
            // cut after the first byte; the last case's character began in the call before
            const std::size_t cut = c.at < 0 ? 2 : 0;
            Encoder encoder(Read(c.name));
            std::string out;
            if (cut != 0) encoder.Encode(c.utf8.data(), c.utf8.data() + cut, false, out);
            encoder.Encode(c.utf8.data() + cut, c.utf8.data() + c.utf8.size(), true, out);
            ADD_FAILURE() << c.what;
        } catch (const Unencodable& refused) {
            EXPECT_STREQ(refused.what(), c.what);
            EXPECT_EQ(refused.At(), c.at) << c.what;
        }
    }
    EXPECT_THROW(CheckWritable("€", TextEncoding::Named("ISO-8859-1")), Unencodable);
    EXPECT_NO_THROW(CheckWritable("€", TextEncoding::Named("ISO-8859-15")));
}

// Characters are read a block at a time where four bytes are left, one at a time near the end:
// both ways take the same bytes for the same characters, and refuse the same byte that is no
// UTF-8 (an overlong form, a surrogate, a lone continuation byte, a sequence cut short, codes
// beyond U+10FFFF), as the engine's own reading of a character says.
TEST(TextEncoding, ReadsEachCharacterAsTheEngineDoes) {
    std::mt19937 random(36);
    const std::string pieces[] = {
        "a",    "\xC3\xA9", "\xE2\x82\xAC",     "\xF0\x9F\x98\x80", "\xC0\xAF",     "\xED\xA0\x80",
        "\x80", "\xE2\x82", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80", "\xEF\xBF\xBF", "\xC2",
        " "};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int n = 0; n < 12; ++n) text += pieces[random() % std::size(pieces)];
        std::string expected, utf16;
        std::ptrdiff_t refusedAt = -1;
        for (const char* p = text.data(); p < text.data() + text.size();) {
            const Character c = CharacterAt(p, text.data() + text.size());
            if (!c.sequence && c.code >= 0x80) {
                refusedAt = p - text.data();
                break;
            }
            const char32_t code = c.code;
            const auto put = [&](char32_t unit) {
                expected += static_cast<char>(unit & 0xFF);
                expected += static_cast<char>(unit >> 8);
            };
            if (code >= 0x10000) {
                put(0xD800 + ((code - 0x10000) >> 10));
                put(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                put(code);
            }
            p += c.length;
        }
        try {
            Encoder(Read("UTF-16LE")).Encode(text.data(), text.data() + text.size(), true, utf16);
            EXPECT_EQ(refusedAt, -1) << ::testing::PrintToString(text);
            EXPECT_EQ(utf16, expected) << ::testing::PrintToString(text);
        } catch (const Unencodable& refused) {
            EXPECT_EQ(refused.At(), refusedAt) << ::testing::PrintToString(text);
        }
    }
}

std::string Hex(char byte) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(byte));
    return hex;
}

// UTF-16 as ICU writes it, the reference for texts long enough to go by blocks.
std::string IcuUtf16(const char* name, std::string_view utf8) {
    std::string out(2 * utf8.size() + 8, '\0');
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n = ucnv_convert(name, "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                                   utf8.data(), static_cast<int32_t>(utf8.size()), &error);
    EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Long texts of characters of every length, at every offset against the blocks of 16 and 32
// bytes, go both ways as ICU takes them, in any pieces: whole, in two at every place, and in
// pieces of random sizes (which end inside characters and pairs).
TEST(TextEncoding, LongTextsOfEveryCharacterLengthInAnyPieces) {
    const std::string characters[] = {"a",
                                      " ",
                                      "\n",
                                      "\xC2\x80" /* U+0080 */,
                                      "\xC3\xA9",
                                      "\xDF\xBF" /* U+07FF */,
                                      "\xE0\xA0\x80" /* U+0800 */,
                                      "\xE6\x97\xA5",
                                      "\xED\x9F\xBF" /* U+D7FF */,
                                      "\xEE\x80\x80" /* U+E000 */,
                                      "\xEF\xBF\xBF" /* U+FFFF */,
                                      "\xF0\x9F\x98\x80"};
    std::mt19937 random(45);
    std::vector<std::string> texts;
    // a pair, alone among letters and among CJK, at every offset of the first blocks
    for (std::size_t at = 0; at < 72; ++at) {
        texts.push_back(std::string(at, 'x') + "\xF0\x9F\x98\x80" + std::string(40, 'y'));
        std::string cjk;
        for (std::size_t i = 0; i < at; ++i) cjk += i % 3 == 0 ? "\xE6\x97\xA5" : "b";
        texts.push_back(cjk + "\xF0\x9F\x98\x80" + std::string(40, 'y'));
    }
    // of every length with pairs, without them, and of one and two bytes only, as the letters
    // of many languages are
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const std::size_t kinds[] = {std::size(characters), std::size(characters) - 1, 6};
        while (text.size() < 300) text += characters[random() % kinds[round % 3]];
        texts.push_back(text);
    }
    for (const char* name : {"UTF-16LE", "UTF-16BE"}) {
        const EncodingRead read = Read(name);
        for (const std::string& utf8 : texts) {
            const std::string utf16 = IcuUtf16(name, utf8);
            std::vector<std::vector<std::size_t>> cuts = Cuts(utf8.size());
            std::vector<std::vector<std::size_t>> cuts16 = Cuts(utf16.size());
            for (int n = 0; n < 8; ++n) {
                std::vector<std::size_t> at8, at16;
                for (std::size_t at = 0; (at += 1 + random() % 70) < utf8.size();)
                    at8.push_back(at);
                for (std::size_t at = 0; (at += 1 + random() % 90) < utf16.size();)
                    at16.push_back(at);
                cuts.push_back(at8);
                cuts16.push_back(at16);
            }
            const std::string shown = name + (" " + ::testing::PrintToString(utf8));
            for (const auto& cut : cuts) ASSERT_EQ(Encoded(read, utf8, cut), utf16) << shown;
            for (const auto& cut : cuts16) ASSERT_EQ(Decoded(read, utf16, cut), utf8) << shown;
        }
    }
}

// A byte that is no UTF-8, or a unit that is no UTF-16, in the last block of a long text, at
// every offset: refused where it is, as in a short text.
TEST(TextEncoding, ABrokenCharacterInTheLastBlock) {
    const std::string mixed = "ab\xC3\xA9\xE6\x97\xA5\xD0\x96 ";  // 10 bytes
    for (const std::string_view bad :
         {"\xFF"sv, "\xC0\xAF"sv, "\xED\xA0\x80"sv, "\x80"sv, "\xE6\x97"sv, "\xF8\x88\x80\x80"sv,
          "\xE0\x9F\xBF"sv, "\xC3\xC0"sv}) {
        for (std::size_t at = 40; at < 110; ++at) {
            std::string text;
            while (text.size() + mixed.size() <= at) text += mixed;
            text += std::string(at - text.size(), 'z');
            const std::string utf8 = text + std::string(bad) + "\xE6\x97\xA5q";
            try {
                Encoded(Read("UTF-16LE"), utf8, {});
                ADD_FAILURE() << ::testing::PrintToString(bad) << " at " << at;
            } catch (const Unencodable& refused) {
                EXPECT_EQ(refused.At(), static_cast<std::ptrdiff_t>(at))
                    << ::testing::PrintToString(bad);
            }
        }
    }
    // a low surrogate alone, a high one followed by a letter, and a high one at the text's end
    const std::string units = IcuUtf16("UTF-16LE", "a\xC3\xA9\xE6\x97\xA5");  // 6 bytes
    const struct {
        std::string_view bad, after;
        const char* why;  // after "byte N"
    } cases[] = {{"\0\xDC"sv, "a\0"sv, " is not UTF-16 LE (00 DC)"},
                 {"=\xD8"sv, "a\0"sv, " is not UTF-16 LE (3D D8)"},
                 {"=\xD8"sv, ""sv, ""}};
    for (const auto& c : cases) {
        for (std::size_t at = 32; at < 100; at += 2) {
            std::string text;
            while (text.size() + units.size() <= at) text += units;
            while (text.size() < at) text += "z\0"sv;
            text += std::string(c.bad) + std::string(c.after);
            const std::string why = *c.why != '\0' ? "byte " + std::to_string(at + 1) + c.why
                                                   : "the text ends inside a UTF-16 LE character";
            for (const auto& cut : {std::vector<std::size_t>{}, std::vector<std::size_t>{at + 1}}) {
                try {
                    Decoded(Read("UTF-16LE"), text, cut);
                    ADD_FAILURE() << why;
                } catch (const BrokenText& broken) {
                    EXPECT_EQ(broken.what(), why) << at;
                }
            }
        }
    }
}

// Long texts of every byte a Windows page defines, at every offset against the blocks, go
// both ways as ICU takes them, in any pieces; a byte it leaves undefined, or a character it
// cannot hold, in the last block is refused where it is, and the undefined byte is kept in
// Automatic's fallback page.
TEST(TextEncoding, LongTextsInACodePageInAnyPieces) {
    std::mt19937 random(46);
    for (const char* page : {"windows-1250", "windows-1251", "windows-1252"}) {
        std::string defined;
        char undefined = 0;
        for (int byte = 0x20; byte < 0x100; ++byte) {
            const char in = static_cast<char>(byte);
            char utf8[8];
            UErrorCode error = U_ZERO_ERROR;
            const int32_t n = ucnv_convert("UTF-8", page, utf8, sizeof utf8, &in, 1, &error);
            // ICU gives the C1 control of the byte's value for one Windows leaves undefined.
            const bool c1 =
                n == 2 && utf8[0] == '\xC2' && static_cast<unsigned char>(utf8[1]) < 0xA0;
            if (U_FAILURE(error) || c1) {
                undefined = in;
            } else {
                defined += in;
            }
        }
        ASSERT_NE(undefined, 0) << page;
        const EncodingRead read = Read(page);
        for (int round = 0; round < 30; ++round) {
            std::string bytes;
            while (bytes.size() < 300) {
                bytes += round % 2 == 0 ? std::string(random() % 40, 'a')
                                        : std::string(1, defined[random() % defined.size()]);
                bytes += defined[random() % defined.size()];
            }
            std::string utf8(4 * bytes.size(), '\0');
            UErrorCode error = U_ZERO_ERROR;
            utf8.resize(static_cast<std::size_t>(
                ucnv_convert("UTF-8", page, utf8.data(), static_cast<int32_t>(utf8.size()),
                             bytes.data(), static_cast<int32_t>(bytes.size()), &error)));
            ASSERT_TRUE(U_SUCCESS(error));
            std::vector<std::vector<std::size_t>> cuts = Cuts(bytes.size()),
                                                  cuts8 = Cuts(utf8.size());
            cuts.emplace_back();  // pieces of random sizes
            for (std::size_t at = 0; (at += 1 + random() % 90) < bytes.size();)
                cuts.back().push_back(at);
            for (const auto& cut : cuts) ASSERT_EQ(Decoded(read, bytes, cut), utf8) << page;
            for (const auto& cut : cuts8) ASSERT_EQ(Encoded(read, utf8, cut), bytes) << page;
        }
        const std::string letters = "Ab" + defined.substr(defined.size() - 6);  // 8 bytes
        for (std::size_t at = 40; at < 140; ++at) {
            std::string bytes;
            while (bytes.size() + letters.size() <= at) bytes += letters;
            bytes += std::string(at - bytes.size(), 'z') + undefined + letters;
            try {
                Decoded(read, bytes, {});
                ADD_FAILURE() << page << " " << at;
            } catch (const BrokenText& broken) {
                EXPECT_EQ(broken.what(), "byte " + std::to_string(at + 1) + " is not " + page +
                                             " (" + Hex(undefined) + ")");
            }
            const EncodingRead fallback = Read(page, false, true);
            EXPECT_EQ(Encoded(fallback, Decoded(fallback, bytes, {}), {}), bytes) << page;
            const std::string utf8 = Decoded(read, bytes.substr(0, at), {});
            try {
                Encoded(read, utf8 + "\xE6\x97\xA5" + std::string(40, 'q'), {});
                ADD_FAILURE() << page << " " << at;
            } catch (const Unencodable& refused) {
                EXPECT_EQ(refused.At(), static_cast<std::ptrdiff_t>(utf8.size())) << page;
            }
        }
    }
}

// Each byte a Windows page defines is read as ICU's own table of the page says, and is written
// back as that byte; one it leaves undefined is refused (0xA0 is a no-break space).
TEST(TextEncoding, EveryByteOfAPageAsIcuReadsIt) {
    for (const char* page : {"windows-1250", "windows-1251", "windows-1252"}) {
        UErrorCode error = U_ZERO_ERROR;
        UConverter* icu = ucnv_open(page, &error);
        ASSERT_TRUE(U_SUCCESS(error)) << page;
        ucnv_setToUCallBack(icu, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
        for (int byte = 0; byte < 256; ++byte) {
            const char in = static_cast<char>(byte);
            UChar unit[2];
            error = U_ZERO_ERROR;
            ucnv_reset(icu);
            const int32_t n = ucnv_toUChars(icu, unit, 2, &in, 1, &error);
            const EncodingRead read{TextEncoding::Named(page), false, false, true};
            const std::string shown = std::string(page) + " " + std::to_string(byte);
            // ICU gives the C1 control of the byte's value for one Windows leaves undefined.
            if (U_FAILURE(error) || n != 1 || (unit[0] >= 0x80 && unit[0] < 0xA0)) {
                EXPECT_THROW(Decoded(read, std::string(1, in), {}), BrokenText) << shown;
                continue;
            }
            const char32_t c = unit[0];  // a page's characters are all below U+10000
            std::string expected;
            if (c < 0x80) {
                expected = {static_cast<char>(c)};
            } else if (c < 0x800) {
                expected = {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
            } else {
                expected = {static_cast<char>(0xE0 | c >> 12),
                            static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                            static_cast<char>(0x80 | (c & 0x3F))};
            }
            const std::string decoded = Decoded(read, std::string(1, in), {});
            EXPECT_EQ(decoded, expected) << shown;
            EXPECT_EQ(Encoded(read, decoded, {}), std::string(1, in)) << shown;
        }
        ucnv_close(icu);
    }
    EXPECT_EQ(Decoded(Read("windows-1252"), "\xA0", {}), "\u00A0");
}

// A character beyond U+FFFF whose pair of UTF-16 units the end of ICU's buffer of units cuts is
// carried whole to the next round.
TEST(TextEncoding, APairCutByTheConvertersBufferStaysWhole) {
    for (const char* name : {"UTF-32LE", "GB18030"}) {
        for (std::size_t before = 4090; before < 4100; ++before) {
            const std::string text = std::string(before, 'a') + "😀b\U0001F600";
            const std::string bytes = Encoded(Read(name), text, {});
            EXPECT_EQ(Decoded(Read(name), bytes, {}), text) << name << " " << before;
        }
    }
}

TEST(TextEncoding, DecidesByTheMarkOrTheFirst64KiB) {
    const std::string ascii(kDecidingSize, 'a');
    const struct {
        std::string start;
        const char* name;
        bool marked, fallback;
    } cases[] = {
        {"plain ascii", "UTF-8", false, false},
        {"\xEF\xBB\xBF"
         "Caf\xE9",
         "UTF-8", true, false},
        {"\xFF\xFE"
         "a\0",
         "UTF-16LE", true, false},
        {"\xFE\xFF\0a", "UTF-16BE", true, false},
        {"\xFF\xFE\0\0a\0\0\0"s, "UTF-32LE", true, false},  // not UTF-16 LE's mark and a NUL
        {"\0\0\xFE\xFF\0\0\0a"s, "UTF-32BE", true, false},
        {"Caf\xE9\r\n", "windows-1252", false, true},
        {"Caf\xE9 Café", "windows-1252", false, true},          // one of each: the page
        {"Caf\xE9 Café crème", "UTF-8", false, false},          // more valid than broken: UTF-8
        {"Caf\xE9 \x81", "UTF-8", false, false},                // a byte the page leaves undefined
        {ascii + "\xE9", "UTF-8", false, false},                // past the first 64 KiB
        {ascii.substr(1) + "\xC3\xA9", "UTF-8", false, false},  // cut by the 64 KiB: unseen
        {ascii.substr(1) + "\xC3", "UTF-8", false, false},      // cut, unseen
        {ascii.substr(2) + "\xC3", "windows-1252", false, true},  // the whole text, broken
    };
    for (const auto& c : cases) {
        const EncodingRead read = DecideEncoding(c.start, {});
        EXPECT_EQ(read.encoding.Name(), c.name) << c.start.substr(0, 12);
        EXPECT_EQ(read.marked, c.marked) << c.start.substr(0, 12);
        EXPECT_EQ(read.fallback, c.fallback) << c.start.substr(0, 12);
    }
    EXPECT_EQ(DecideEncoding("\xCF\xF0", {true, TextEncoding::Named("cp1251")}).encoding.Name(),
              "windows-1251");
    // A mark wins over a chosen encoding, which decides a text without one.
    const EncodingRead overruled =
        DecideEncoding("\xFF\xFE", {false, TextEncoding::Named("Shift_JIS")});
    EXPECT_EQ(overruled.encoding.Name(), "UTF-16LE");
    EXPECT_TRUE(overruled.marked && !overruled.chosen);
    const EncodingRead chosen =
        DecideEncoding("Caf\xC3\xA9", {false, TextEncoding::Named("cp1252")});
    EXPECT_EQ(chosen.encoding.Name(), "windows-1252");
    EXPECT_TRUE(chosen.chosen && !chosen.marked && !chosen.fallback);
    const EncodingRead both = DecideEncoding("\xFF\xFE", {false, TextEncoding::Named("UTF-16LE")});
    EXPECT_TRUE(both.marked && both.chosen);
}

// Without a mark, texts as people write them are read in their own encoding: a page's letters
// that happen to form a UTF-8 character now and then do not make the text UTF-8, a UTF-8 text
// with a stray byte stays UTF-8, and UTF-16 is told by its units; NUL bytes alone are no UTF-16.
TEST(TextEncoding, DecidesTextsWithoutAMarkByTheirEvidence) {
    const auto in = [](const char* name, std::string_view text) {
        return Encoded(Read(name), text, {});
    };
    std::string random(4096, '\0');
    std::mt19937 bytes(7);
    for (char& byte : random) byte = static_cast<char>(bytes());
    const struct {
        const char* text;
        std::string start;
        const char* fallback;
        const char* name;
    } cases[] = {
        // In windows-1251 a capital and ё, », і, ї or є make a valid UTF-8 pair (П ё = CF B8).
        {"Пётр «»", in("windows-1251", "Пётр «»"), "windows-1251", "windows-1251"},
        {"Russian", in("windows-1251", "Пётр пишет: «ВЕКТОР» — Ёлка\r\nРїзниця: і, ї, є\r\n"),
         "windows-1251", "windows-1251"},
        {"Czech", in("windows-1250", "Příliš žluťoučký kůň úpěl ďábelské ódy\r\n"), "windows-1250",
         "windows-1250"},
        {"curly quotes and the euro", in("windows-1252", "“Café” costs 5 € – ‘naïve’\r\n"),
         "windows-1252", "windows-1252"},
        {"UTF-8 with a stray byte", "Crème brûlée, café, naïve \xFF Zoë\r\n", "windows-1252",
         "UTF-8"},
        {"UTF-16 LE without a mark", in("UTF-16LE", "Hello, world\r\nagain\r\n"), "windows-1252",
         "UTF-16LE"},
        {"UTF-16 BE without a mark", in("UTF-16BE", "Hello, world\nagain\n"), "windows-1252",
         "UTF-16BE"},
        {"Russian in UTF-16 LE", in("UTF-16LE", "Привет — мир\r\nЁж\r\n"), "windows-1251",
         "UTF-16LE"},
        // Stays as it was read before UTF-16 was told without a mark.
        {"NUL-separated ASCII", "a\0b\0c\0"s, "windows-1252", "UTF-8"},
        {"NUL-separated lines", "a\0\n\0b\0\0\0\n\0"s, "windows-1252", "UTF-8"},
        {"UTF-16 with a lone surrogate",
         in("UTF-16LE", "ab\r\n") + "\x00\xD8"s + in("UTF-16LE", "cd\r\n"), "windows-1252",
         "windows-1252"},
        {"UTF-16 cut to an odd length", in("UTF-16LE", "ab\r\n") + "c", "windows-1252", "UTF-8"},
        {"binary data, with bytes the page leaves undefined", random, "windows-1252", "UTF-8"},
    };
    for (const auto& c : cases) {
        const EncodingRead read = DecideEncoding(c.start, {true, TextEncoding::Named(c.fallback)});
        EXPECT_EQ(read.encoding.Name(), c.name) << c.text;
        EXPECT_FALSE(read.marked) << c.text;
    }
}

}  // namespace
}  // namespace plaitrex
