// The preview of any text against the plain model, and what translation must keep: the length,
// every line end, and, for a printable fill, the text of a second run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/preview.h"
#include "engine/translate.h"
#include "tests/fuzz/check.h"
#include "tests/support/reference_model.h"

using plaitrex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int count = 1 + data[0] % 6, width = 1 + data[1] % 9;
    const bool minWidthOn = data[2] & 1, spacePad = data[2] & 2, lf = data[2] & 4;
    const char fill = static_cast<char>(data[2]);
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

    std::string translated = text;
    std::int64_t reports = 0;
    plaitrex::TranslateNonPrinting(
        translated, static_cast<std::int64_t>(translated.size()), fill,
        [&](std::int64_t at) { Check(at == 100 * ++reports, "progress out of step"); });
    Check(reports == static_cast<std::int64_t>(text.size() / 100), "progress calls missing");
    Check(translated.size() == text.size(), "translation changed the length");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lineEnd = text[i] == '\r' || text[i] == '\n';
        Check(lineEnd == (translated[i] == '\r' || translated[i] == '\n') || fill == '\r' ||
                  fill == '\n',
              "translation moved a line end");
        Check(plaitrex::IsNonPrinting(static_cast<unsigned char>(text[i]))
                  ? translated[i] == fill
                  : translated[i] == text[i],
              "translation replaced the wrong character");
    }
    if (!plaitrex::IsNonPrinting(static_cast<unsigned char>(fill))) {
        std::string again = translated;
        plaitrex::TranslateNonPrinting(again, static_cast<std::int64_t>(again.size()), fill);
        Check(again == translated, "a second translation changed the text");
    }
    return 0;
}
