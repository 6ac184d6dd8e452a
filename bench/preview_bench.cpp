// A preview is rebuilt on every option change, so its cost must follow the twenty lines it
// shows, not the size of the text.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/preview.h"

namespace {

std::string ShortLines(std::size_t size) {
    const std::string pattern = "one line of text\r\nanother, a little longer\r\n\r\n";
    std::string text;
    text.reserve(size);
    while (text.size() + pattern.size() <= size) text += pattern;
    return text;
}

void BM_PreviewOfLargeText(benchmark::State& state) {
    const std::string text = ShortLines(static_cast<std::size_t>(state.range(0)) << 20);
    plaitrex::JoinOptions options;
    options.MultiLines = 3;
    options.MinWidthOn = true;
    options.MinWidth = 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plaitrex::BuildPreview(text, options));
    }
}
BENCHMARK(BM_PreviewOfLargeText)->Arg(1)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
