// Every load looks for the text's line ends, so the look-up must cost little beside reading the
// file: a text with one kind only is read to its end, once, at memory speed.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/join_options.h"

namespace {

std::string Lines(std::size_t size, const std::string& lineEnd) {
    const std::string pattern = "one line of text" + lineEnd + "another, a little longer" + lineEnd;
    std::string text;
    text.reserve(size);
    while (text.size() + pattern.size() <= size) text += pattern;
    return text;
}

void BM_LineEndsFound(benchmark::State& state, const std::string& lineEnd) {
    const std::string text = Lines(std::size_t{1} << 30, lineEnd);  // 1 GiB
    for (auto _ : state) benchmark::DoNotOptimize(plaitrex::LineEndsFound(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_LineEndsFound, LfOnly, std::string("\n"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineEndsFound, CrLf, std::string("\r\n"))->Unit(benchmark::kMillisecond);

}  // namespace
