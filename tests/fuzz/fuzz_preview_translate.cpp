// The preview of any text against the plain model, also through the map of its line ends, and
// the translation too: the characters it replaces, the progress over the text as it was, and
// that a second run changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/preview.h"
#include "engine/translate.h"
#include "tests/fuzz/check.h"
#include "tests/support/reference_model.h"

using plaitrex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int count = 1 + data[0] % 6, width = 1 + data[1] % 9;
    const bool minWidthOn = data[2] & 1, spacePad = data[2] & 2, lf = data[2] & 4;
    const std::string fills[] = {" ", "#", "\xC2\xB7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    const std::string& fill = fills[(data[2] >> 3) % std::size(fills)];
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

    plaitrex::JoinOptions options;
    options.MultiLines = static_cast<std::int16_t>(count);
    options.MinWidthOn = minWidthOn;
    options.MinWidth = static_cast<std::int16_t>(width);
    options.SpacePad = spacePad;
    options.UnixLF = lf;
    const plaitrex::PreviewLines preview = plaitrex::BuildPreview(text, options);
    const plaitrex::reference::Preview expected =
        plaitrex::reference::BuildPreview(text, count, minWidthOn, width, spacePad, lf);
    Check(preview.InputLines == expected.input, "the preview read other segments");
    Check(preview.OutputLines == expected.output, "the preview built other lines");

    // as the window builds it: through an index given the map that a load notes in pieces
    plaitrex::LineEndMap map, whole;
    const std::size_t piece = 1 + data[1] % 7;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        map.Take(std::string_view(text).substr(at, piece));
    }
    whole.Take(text);
    Check(map.Kinds() == whole.Kinds(), "the pieces told other line ends");
    plaitrex::SegmentIndex index;
    index.Reset(text, std::move(map));
    const plaitrex::PreviewLines indexed = plaitrex::BuildPreview(text, options, &index);
    Check(indexed.InputLines == preview.InputLines && indexed.OutputLines == preview.OutputLines,
          "the map led the preview astray");

    std::int64_t reports = 0;
    const std::string translated = plaitrex::TranslatedText(
        text, fill, [&](std::int64_t at) { Check(at == 100 * ++reports, "progress out of step"); });
    Check(reports == static_cast<std::int64_t>(text.size() / 100), "progress calls missing");
    Check(translated == plaitrex::reference::Translated(text, fill),
          "translation replaced other characters");
    Check(plaitrex::TranslatedText(translated, fill) == translated,
          "a second translation changed the text");
    return 0;
}
