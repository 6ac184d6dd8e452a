// Every load notes where the text's line ends lie, so the notes must cost little beside reading
// the file. Here at their worst: a text taken in the load's pieces, but not fresh in the cache.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/line_ends.h"

namespace {

std::string Lines(std::size_t size, const std::string& lineEnd) {
    const std::string pattern = "one line of text" + lineEnd + "another, a little longer" + lineEnd;
    std::string text;
    text.reserve(size);
    while (text.size() + pattern.size() <= size) text += pattern;
    return text;
}

void BM_LineEndMap(benchmark::State& state, const std::string& lineEnd) {
    const std::string text = Lines(std::size_t{1} << 30, lineEnd);  // 1 GiB
    constexpr std::size_t kPiece = std::size_t{256} << 10;
    for (auto _ : state) {
        plaitrex::LineEndMap map;
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            map.Take(std::string_view(text).substr(at, kPiece));
        }
        benchmark::DoNotOptimize(map.Kinds());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_LineEndMap, LfOnly, std::string("\n"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineEndMap, CrLf, std::string("\r\n"))->Unit(benchmark::kMillisecond);

}  // namespace
