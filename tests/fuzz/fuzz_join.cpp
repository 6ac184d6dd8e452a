// The join of any text with any options, whole as the window runs it and in pieces as
// plaitrex-join runs it, against the plain model: the same bytes and the same counts.
#include <cstdint>
#include <string>

#include "engine/join.h"
#include "engine/join_pass.h"
#include "engine/output_file.h"
#include "tests/fuzz/check.h"
#include "tests/fuzz/scratch_file.h"
#include "tests/support/reference_model.h"

namespace {

// Turns each fuzz input into join options, a seed and a text, then joins that text three times
// into one scratch file. RunJoin goes first, with the options' default line end. JoinPass follows,
// once for each line end, fed through a buffer that keeps what a call left unread. After each join
// the file is read back and compared, so the next may overwrite it.
const plaitrex::fuzz::ScratchFile kOutput("fuzz-join");

std::string Written() { return kOutput.Read(); }

}  // namespace

using plaitrex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three bytes set the options and the seed; an input of exactly three tests the empty text.
    if (size < 3) return 0;
    plaitrex::JoinOptions options;
    options.MultiLines = static_cast<std::int16_t>(1 + data[0] % 5);
    options.SpacePad = data[1] & 1;
    options.MinWidthOn = data[1] & 2;
    // Gives -1 to 6, so widths that must not pad are tried too: 26 in data[1] turns the width on,
    // at 26 / 4 - 1 = 5, without SpacePad.
    options.MinWidth = static_cast<std::int16_t>((data[1] >> 2) % 8 - 1);
    options.OutputFileName = kOutput.Path();
    // Pieces of random sizes, so that line ends and characters are cut anywhere.
    std::uint32_t seed = data[2] + 1;
    const auto nextPiece = [&] {
        seed = seed * 1103515245 + 12345;
        // From 1 to 64, never 0, or the loop over the text would not advance.
        return 1 + (seed >> 16) % 64;
    };
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
    const int width = options.MinWidthOn ? options.MinWidth : 0;

    std::int64_t total = 0;
    const plaitrex::JoinCounters counters =
        plaitrex::RunJoin(text, static_cast<std::int64_t>(text.size()), options, total);
    const plaitrex::reference::Joined expected =
        plaitrex::reference::Join(text, options.MultiLines, options.SpacePad, width);
    Check(Written() == expected.bytes, "RunJoin wrote other bytes");
    Check(counters.LinesIn == expected.linesIn && counters.LinesOut == expected.linesOut,
          "RunJoin counted otherwise");

    for (const bool lf : {false, true}) {
        options.UnixLF = lf;
        plaitrex::OutputFile out(kOutput.Path(), false);
        plaitrex::JoinPass pass(plaitrex::PlanOf(options), out);
        std::string buffer;
        for (std::size_t at = 0, piece = 0; at < text.size(); at += piece) {
            piece = nextPiece();
            buffer += text.substr(at, piece);
            // Take returns where the unread rest begins; it stays in the buffer, ahead of the next
            // piece.
            const char* unfinished = pass.Take(buffer.data(), buffer.data() + buffer.size(), false);
            buffer.erase(0, static_cast<std::size_t>(unfinished - buffer.data()));
        }
        const char* end = buffer.data() + buffer.size();
        // Runs for an empty text too, where the model still expects one line of MultiLines empty
        // segments.
        const plaitrex::JoinCounters pieces = pass.Finish(pass.Take(buffer.data(), end, true), end);
        out.Commit();
        const plaitrex::reference::Joined model =
            plaitrex::reference::Join(text, options.MultiLines, options.SpacePad, width, lf);
        Check(Written() == model.bytes, "the join in pieces wrote other bytes");
        Check(pieces.LinesIn == model.linesIn && pieces.LinesOut == model.linesOut,
              "the join in pieces counted otherwise");
    }
    return 0;
}
