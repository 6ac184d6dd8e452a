// The conversions between UTF-8 and UTF-16 LE or a code page, alone, on short mixed lines (a
// quarter of the characters Latin accents, CJK and Hangul) and, for the code page, English and
// Russian words: a piece of 1 MiB at a time into bytes that are reused, as a join takes them.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/text_encoding.h"
#include "mixed_lines.h"

namespace {

using plaitrex::Decoder;
using plaitrex::Encoder;
using plaitrex::EncodingRead;
using plaitrex::TextEncoding;

constexpr std::size_t kPiece = std::size_t{1} << 20;

std::string RussianLines(std::size_t size) {
    const std::string words[] = {"the ",
                                 "merge ",
                                 "of ",
                                 "lines ",
                                 "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB0 ",
                                 "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB ",
                                 "text ",
                                 "and ",
                                 "\xD0\xB8 "};
    std::mt19937 random(1);
    std::uniform_int_distribution<> word(0, 8), length(0, 8);
    std::string text;
    while (text.size() < size) {
        for (int n = length(random); n > 0; --n) text += words[word(random)];
        text += '\n';
    }
    return text;
}

// The text in the encoding, then read back, a piece at a time each way.
void Convert(benchmark::State& state, const std::string& utf8, const char* encoding, bool decode) {
    const EncodingRead read{TextEncoding::Named(encoding)};
    std::string encoded;
    Encoder(read).Encode(utf8.data(), utf8.data() + utf8.size(), true, encoded);
    const std::string& from = decode ? encoded : utf8;
    plaitrex::Bytes out;
    for (auto _ : state) {
        std::optional<Decoder> decoder;
        std::optional<Encoder> encoder;
        if (decode)
            decoder.emplace(read);
        else
            encoder.emplace(read);
        for (std::size_t at = 0; at < from.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, from.size() - at);
            const bool last = at + n == from.size();
            out.clear();
            if (decode)
                decoder->Decode(from.data() + at, from.data() + at + n, last, out);
            else
                encoder->Encode(from.data() + at, from.data() + at + n, last, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}

const std::string& Mixed() {
    static const std::string text = MixedLines(std::size_t{64} << 20, false);
    return text;
}
const std::string& Russian() {
    static const std::string text = RussianLines(std::size_t{64} << 20);
    return text;
}

void BM_DecodeUtf16(benchmark::State& state) { Convert(state, Mixed(), "UTF-16LE", true); }
void BM_EncodeUtf16(benchmark::State& state) { Convert(state, Mixed(), "UTF-16LE", false); }
void BM_DecodeUtf16Russian(benchmark::State& state) { Convert(state, Russian(), "UTF-16LE", true); }
void BM_EncodeUtf16Russian(benchmark::State& state) {
    Convert(state, Russian(), "UTF-16LE", false);
}
void BM_DecodePage(benchmark::State& state) { Convert(state, Russian(), "windows-1251", true); }
void BM_EncodePage(benchmark::State& state) { Convert(state, Russian(), "windows-1251", false); }
BENCHMARK(BM_DecodeUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUtf16Russian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeUtf16Russian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePage)->Unit(benchmark::kMillisecond);

}  // namespace
