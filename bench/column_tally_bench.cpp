// The display columns of mixed text are tallied a block at a time; here the tally alone, by
// each width of classification the processor has, on short lines a quarter of whose characters
// are Latin accents, CJK and Hangul (as bench/make_text --utf8 writes them), and on their ASCII
// twin, which the tally passes without classifying.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "engine/column_tally.h"

namespace {

using plaitrex::ColumnTally;

std::string MixedLines(std::size_t size, bool ascii) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789 ";
    const char* const others[] = {"\xC3\xA9",     "\xC3\xA8",     "\xC3\xBC",     "\xC3\x85",
                                  "\xC3\xB1",     "\xC3\xA7",     "\xE6\x97\xA5", "\xE6\x9C\xAC",
                                  "\xE8\xAA\x9E", "\xE4\xB8\xAD", "\xE6\x96\x87", "\xED\x95\x9C"};
    std::mt19937 random(1);
    std::uniform_int_distribution<> length(0, 30), letter(0, letters.size() - 1), other(0, 11),
        pick(0, 3);
    std::string text;
    while (text.size() < size) {
        for (int n = length(random); n > 0; --n) {
            if (pick(random) == 0) {
                const std::string character = others[other(random)];
                text += ascii ? std::string(character.size(), 'x') : character;
            } else {
                text += letters[static_cast<std::size_t>(letter(random))];
            }
        }
        text += '\n';
    }
    text.resize(size / plaitrex::kBlock * plaitrex::kBlock);
    return text;
}

PLAITREX_TALLY_TARGET void BM_Tally(benchmark::State& state, bool ascii, ColumnTally::Lanes lanes) {
    if (!ColumnTally::Available() ||
        (lanes == ColumnTally::Lanes::k32 && ColumnTally::Widest() != lanes)) {
        state.SkipWithError("the processor cannot classify so");
        return;
    }
    const std::string text = MixedLines(std::size_t{64} << 20, ascii);
    const char* const end = text.data() + text.size();
    for (auto _ : state) {
        ColumnTally tally(text.data(), lanes);
        std::int64_t deficits = 0;
        for (const char* block = text.data(); block < end; block += plaitrex::kBlock) {
            tally.Take(block, end);
            deficits += tally.DeficitAt(block + plaitrex::kBlock - 1);
        }
        benchmark::DoNotOptimize(deficits);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Tally, Mixed16, false, ColumnTally::Lanes::k16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tally, Mixed32, false, ColumnTally::Lanes::k32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tally, AsciiTwin, true, ColumnTally::Lanes::k16)
    ->Unit(benchmark::kMillisecond);

}  // namespace
