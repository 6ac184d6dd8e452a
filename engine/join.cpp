#include "engine/join.h"

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "engine/input_text.h"
#include "engine/join_pass.h"
#include "engine/translate.h"

namespace plaitrex {
namespace {

// The join takes the text this much at a time, so that a cancel is heard quickly.
constexpr std::ptrdiff_t kJoinPiece = std::ptrdiff_t{4} << 20;

// Throws the failure under way again, carrying what became of the output (undone), which the
// output was made to undo once.
[[noreturn]] void RethrowUndone(std::string undone, const std::string& output) {
    try {
        throw;
    } catch (const std::system_error& failure) {
        throw OutputFailure(failure, std::move(undone));
    } catch (const LineFailure& failure) {
        throw LineFailure(failure.what(), std::move(undone));
    } catch (const RunCancelled&) {
        throw RunCancelled(std::move(undone));
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemory("join into", output, std::move(undone));
    } catch (const Unencodable& failure) {
        throw RunFailure(failure.what(), std::move(undone));
    }
}

}  // namespace

Segment NextSegment(std::string_view inputText, std::int64_t inputLength, std::int64_t position,
                    LineEnds lineEnds, const LineEndMap* map) {
    const std::string_view text = LoadedText(inputText, inputLength);
    const auto length = static_cast<std::int64_t>(text.size());
    if (position < 1) position = 1;
    if (position > length) return {{}, length + 1, false};
    const auto start = static_cast<std::size_t>(position - 1);
    const auto find = [&](char lineEnd) {
        return map ? map->Find(text, lineEnd, start) : text.find(lineEnd, start);
    };
    if (lineEnds == LineEnds::LF) {
        const std::size_t lf = find('\n');
        if (lf == std::string_view::npos) return {text.substr(start), length + 1, false};
        const std::size_t end = lf > start && text[lf - 1] == '\r' ? lf - 1 : lf;
        return {text.substr(start, end - start), static_cast<std::int64_t>(lf) + 2, true};
    }
    const std::size_t cr = find('\r');
    if (cr == std::string_view::npos) return {text.substr(start), length + 1, false};
    const std::size_t next = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
    return {text.substr(start, cr - start), static_cast<std::int64_t>(next) + 1, true};
}

void CheckWritable(const JoinOptions& options, const TextEncoding& encoding) {
    if (options.SpacePad) CheckWritable(options.Separator, encoding);
    if (options.TranTo) CheckWritable(FillChar(options), encoding);
}

JoinCounters RunJoin(const std::string& inputText, std::int64_t inputLength,
                     const JoinOptions& options, std::int64_t& totalLinesOut,
                     const JoinProgress& progress, const EncodingRead& encoding) try {
    if (options.MultiLines < 1) {
        throw std::invalid_argument("the number of lines to merge must be 1 or more");
    }
    CheckWritable(options, encoding.encoding);
    if (options.AppendFile) CheckAppendable(options.OutputFileName, encoding.encoding);
    // Saved as an editor saves a document: flushed before it takes the name.
    OutputFile out(options.OutputFileName, options.AppendFile, progress.Cancel, true);
    out.WriteIn(encoding);
    if (!options.AppendFile) {
        totalLinesOut = 0;
        if (progress.TotalReset) progress.TotalReset();
    }
    std::string_view text = LoadedText(inputText, inputLength);
    const std::size_t dropped =
        out.AppendsToText() && text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    text.remove_prefix(dropped);
    // The text stays in memory: a line held is seen where it lies, never copied.
    JoinPass pass(options, out, progress.LineReady, {}, progress.Cancel, true);
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    JoinCounters counters;
    try {
        // A piece at a time, each beginning where the one before left bytes to see again.
        for (const char* piece = begin;;) {
            StopIfCancelled(progress.Cancel);
            const char* const pieceEnd = end - piece > kJoinPiece ? piece + kJoinPiece : end;
            const char* const rest = pass.Take(piece, pieceEnd, pieceEnd == end);
            if (progress.TextTaken) {
                progress.TextTaken(static_cast<std::int64_t>(dropped) + (rest - begin));
            }
            if (pieceEnd == end) {
                counters = pass.Finish(rest, end);
                break;
            }
            piece = rest;
        }
        StopIfCancelled(progress.Cancel);  // until the file takes its place, it is not too late
        out.Commit();
    } catch (...) {
        RethrowUndone(out.Undo(), options.OutputFileName);
    }
    totalLinesOut += counters.LinesOut;
    return counters;
} catch (const std::bad_alloc&) {
    // Before the output was opened, or while it was, which leaves it untouched.
    throw NotEnoughMemory("join into", options.OutputFileName);
}

}  // namespace plaitrex
