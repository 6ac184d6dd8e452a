// The display columns of mixed text are tallied a block at a time; here the tally alone, by
// each width of classification the processor has, on short lines a quarter of whose characters
// are Latin accents, CJK and Hangul (as bench/make_text --utf8 writes them), and on their ASCII
// twin, which the tally passes without classifying.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/column_tally.h"
#include "mixed_lines.h"

namespace {

using plaitrex::ColumnTally;

PLAITREX_TALLY_TARGET void BM_Tally(benchmark::State& state, bool ascii, ColumnTally::Lanes lanes) {
    if (!ColumnTally::Has(lanes)) {
        state.SkipWithError("the processor cannot classify so");
        return;
    }
    std::string text = MixedLines(std::size_t{64} << 20, ascii);
    text.resize(text.size() / plaitrex::kBlock * plaitrex::kBlock);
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
BENCHMARK_CAPTURE(BM_Tally, Mixed64, false, ColumnTally::Lanes::k64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tally, AsciiTwin, true, ColumnTally::Lanes::k16)
    ->Unit(benchmark::kMillisecond);

}  // namespace
