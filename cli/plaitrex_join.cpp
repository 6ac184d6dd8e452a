// plaitrex-join: the join engine as a command for scripts and pipelines.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/piece_reader.h"
#include "engine/characters.h"
#include "engine/end_signals.h"
#include "engine/join_options.h"
#include "engine/join_pass.h"
#include "engine/output_file.h"
#include "engine/output_target.h"
#include "engine/record_pattern.h"
#include "engine/text_encoding.h"
#include "engine/translate.h"

namespace {

using plaitrex::JoinOptions;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr const char* kStandardInput = "standard input";

struct Command {
    JoinOptions options;
    std::vector<plaitrex::JoinPass::Delimiter> delimiters;  // -d's, in place of SpacePad
    std::optional<std::string> fillChar;  // set: translate non-printing characters to it
    bool followLineEnds = true;           // the text's first line end sets the rule
    std::string input = "-";
    std::optional<std::string> output;
    std::string countText = std::to_string(plaitrex::kDefaultLinesMerged);
    bool sync = false;  // a file written anew is flushed to the disk before it takes the name
    bool inPlace = false;  // a file that cannot be replaced is emptied and written in place
    plaitrex::EncodingChoice encoding;                     // how the input is read
    std::optional<plaitrex::TextEncoding> outputEncoding;  // unset: the input's
};

struct UsageError {
    std::string message;
};

constexpr const char* kHelp =
    "Usage: plaitrex-join [OPTION]... [INPUT]\n"
    "Merge every N lines of INPUT into one line. INPUT is a file, or - or nothing for\n"
    "standard input. The first line end of INPUT sets where lines end: a CR gives\n"
    "lines that end at CR or CR LF, merged lines ending with CR LF (Windows text); an\n"
    "LF, or no line end at all, lines and merged lines that end at LF (Unix text).\n"
    "The last merged line is completed with empty lines.\n"
    "Text is read as UTF-8: widths count display columns and the translation\n"
    "replaces whole characters; a byte that is not UTF-8 counts as one character.\n"
    "A byte-order mark names UTF-16 LE or BE (or UTF-8); a text whose first 64 KiB\n"
    "hold bytes that are not UTF-8 and no multi-byte UTF-8 character is read in the\n"
    "fallback code page. It is written back in its own encoding.\n"
    "\n"
    "  -n, --count=N          merge N lines into one (1 to 32767; default 2)\n"
    "  -p, --paragraphs       merge each record into one line, a record ending at a\n"
    "                         blank line (empty, or spaces and tabs), as awk's RS=\"\"\n"
    "  -r, --record-start=PATTERN\n"
    "                         merge each record into one line, a record starting at\n"
    "                         each line PATTERN (a Perl regular expression, as grep -P)\n"
    "                         matches anywhere; lines before the first match are one\n"
    "                         record too. An empty PATTERN is refused\n"
    "  -s, --space-pad        put one space between merged lines (the default)\n"
    "      --no-space-pad     put nothing between them\n"
    "  -d, --delimiters=LIST  put the characters of LIST (UTF-8) between merged lines\n"
    "                         in turn, from the first again on every line, as\n"
    "                         paste -d does; \\n, \\t, \\\\ and \\0 (nothing) are understood\n"
    "  -q, --quote            write each of the lines merged as a CSV field (RFC 4180): in\n"
    "                         double quotes, its own doubled, when it holds a separator\n"
    "                         in use, a double quote, a CR or an LF\n"
    "      --csv              short for -d , --quote: rows a spreadsheet reads\n"
    "  -w, --min-width=W      pad lines shorter than W columns with spaces (0 to 32767)\n"
    "  -a, --append           append to the output instead of writing it anew\n"
    "  -t, --translate[=CHAR] replace non-printing characters by CHAR, one character\n"
    "                         (a space if none)\n"
    "      --lf               lines end at LF (a CR before it is dropped); write LF\n"
    "      --cr               lines end at CR or CR LF; write CR LF\n"
    "  -o, --output=PATH      write to PATH, or - for standard output; without it, a\n"
    "                         file INPUT goes to INPUT with Merge and N put before its\n"
    "                         last \".\" (list.txt -> listMerge2.txt, notes ->\n"
    "                         notesMerge2; Merged with -p or -r: listMerged.txt),\n"
    "                         standard input, or an input named by a descriptor\n"
    "                         (/dev/stdin) or that is no file (a FIFO), to standard\n"
    "                         output\n"
    "  -e, --encoding=NAME    read INPUT in NAME (UTF-16LE, windows-1251, KOI8-R...,\n"
    "                         any name ICU knows); bytes not of it fail the run\n"
    "      --fallback-encoding=NAME\n"
    "                         the code page of a text not UTF-8 (windows-1252)\n"
    "      --output-encoding=NAME\n"
    "                         write in NAME, not in the input's encoding; a character\n"
    "                         NAME cannot hold fails the run, naming its line\n"
    "      --sync             flush a file written anew to the disk before it takes\n"
    "                         its name, and its folder after (as an editor saves)\n"
    "      --in-place         where no new file can be made beside the output (a\n"
    "                         folder that may not be written), empty the output and\n"
    "                         write it in place; a failure then leaves it incomplete\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "On Unix text, -n N -d LIST writes what paste -d LIST with N times - writes, but\n"
    "for an empty input (paste writes nothing, plaitrex-join one line of N empty lines)\n"
    "and a CR before an LF (paste keeps it in the line, plaitrex-join drops it).\n"
    "\n"
    "Lines of any length take a few MB, but a line -r matches a pattern on and a\n"
    "field -q quotes are held until decided, at most the smallest of half the\n"
    "memory, the control group's memory.max and the process's address space and data\n"
    "limits: a longer one fails the run, naming the line.\n"
    "\n"
    "Examples: records of three lines (name, street, city) to CSV rows; records of\n"
    "any length between blank lines to CSV rows; a log, one line an entry:\n"
    "  plaitrex-join -n 3 --csv -o addresses.csv addresses.txt\n"
    "  plaitrex-join -p --csv -o addresses.csv addresses.txt\n"
    "  plaitrex-join -r '^\\d{4}-\\d\\d-\\d\\d ' app.log\n"
    "\n"
    "Exit status: 0 when all was written, 1 when a file could not be read or\n"
    "written, 2 when the command line is wrong. A signal that ends the run (Ctrl+C,\n"
    "SIGTERM...) leaves the output as a failure does, then ends it by that signal.\n";

// A whole number from low to high, or nothing.
std::optional<int> WholeNumber(const char* text, int low, int high) {
    if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text) ||
        std::strlen(text) > 6) {
        return std::nullopt;
    }
    const int value = std::atoi(text);
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Why the text is no replacement of other characters: "" when it is one ASCII character, or
// one well-formed UTF-8 sequence, that can stand alone; otherwise the message that refuses it,
// with the reason where it is not plain.
std::string RefusedFillCharacter(const char* text) {
    const std::size_t length = std::strlen(text);
    const std::string refused = "--translate takes one character, not '" + std::string(text) + "'";
    if (length == 0) return refused;
    const plaitrex::Character c = plaitrex::CharacterAt(text, text + length);
    if (c.length != length) return refused;
    if (!c.sequence && c.code >= 0x80) return refused + ": it is not UTF-8";
    const std::string_view why = plaitrex::WhyNotAlone(c.code);
    return why.empty() ? "" : refused + ": " + std::string(why);
}

// Without -o, what is read as a stream goes to standard output, as standard input does: an
// input named by a descriptor (/dev/stdin, a process substitution's /dev/fd/63), even one the
// shell opened on a file, and one that is no file (a FIFO, a device). Only a file's name gives
// another name.
bool WritesStandardOutput(const std::string& input) {
    struct stat info {};
    return input == "-" || plaitrex::NamesADescriptor(input) ||
           (::stat(input.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
}

// paste's delimiter list: one delimiter a UTF-8 character (a byte that begins none is one of
// its own), with the escapes \n, \t, \\ and \0 (no character at all), and \b, \f, \r and \v
// as paste takes them; any other escaped character stands for itself.
std::vector<plaitrex::JoinPass::Delimiter> Delimiters(std::string_view list) {
    constexpr std::string_view kEscaped = "ntbfrv", kMeant = "\n\t\b\f\r\v";
    std::vector<plaitrex::JoinPass::Delimiter> delimiters;
    const char* const end = list.data() + list.size();
    for (const char* at = list.data(); at < end;) {
        const bool escaped = *at == '\\';
        if (escaped && ++at == end)
            throw UsageError{"the delimiter list ends with a lone backslash: '" +
                             std::string(list) + "'"};
        const std::size_t length = plaitrex::CharacterAt(at, end).length;
        const std::size_t escape = escaped ? kEscaped.find(*at) : std::string_view::npos;
        if (escaped && *at == '0') {
            delimiters.emplace_back();
        } else if (escape != std::string_view::npos) {
            delimiters.emplace_back(1, kMeant[escape]);
        } else {
            delimiters.emplace_back(at, length);
        }
        at += length;
    }
    return delimiters;
}

plaitrex::TextEncoding Encoding(const char* name) {
    try {
        return plaitrex::TextEncoding::Named(name);
    } catch (const std::invalid_argument& unknown) {
        throw UsageError{unknown.what()};
    }
}

// Reads the arguments; std::nullopt when --help or --version answered already.
std::optional<Command> Parse(int argc, char** argv) {
    enum {
        kNoSpacePad = 256,
        kLf,
        kCr,
        kVersion,
        kCsv,
        kSync,
        kInPlace,
        kFallbackEncoding,
        kOutputEncoding
    };
    int rules = 0;  // -n, -p and -r given, as bits
    const option longOptions[] = {
        {"count", required_argument, nullptr, 'n'},
        {"paragraphs", no_argument, nullptr, 'p'},
        {"record-start", required_argument, nullptr, 'r'},
        {"space-pad", no_argument, nullptr, 's'},
        {"no-space-pad", no_argument, nullptr, kNoSpacePad},
        {"delimiters", required_argument, nullptr, 'd'},
        {"quote", no_argument, nullptr, 'q'},
        {"csv", no_argument, nullptr, kCsv},
        {"min-width", required_argument, nullptr, 'w'},
        {"append", no_argument, nullptr, 'a'},
        {"translate", optional_argument, nullptr, 't'},
        {"lf", no_argument, nullptr, kLf},
        {"cr", no_argument, nullptr, kCr},
        {"output", required_argument, nullptr, 'o'},
        {"sync", no_argument, nullptr, kSync},
        {"in-place", no_argument, nullptr, kInPlace},
        {"encoding", required_argument, nullptr, 'e'},
        {"fallback-encoding", required_argument, nullptr, kFallbackEncoding},
        {"output-encoding", required_argument, nullptr, kOutputEncoding},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    Command command;
    bool noSpacePad = false, delimitersGiven = false, lf = false, cr = false, forced = false;
    std::optional<plaitrex::TextEncoding> fallback;
    command.options.SpacePad = true;
    opterr = 0;
    for (int option;
         (option = getopt_long(argc, argv, ":n:pr:sd:qw:at::o:e:h", longOptions, nullptr)) != -1;) {
        switch (option) {
            case 'n': {
                const auto count =
                    WholeNumber(optarg, plaitrex::kFewestLinesMerged, plaitrex::kMostLinesMerged);
                if (!count)
                    throw UsageError{"the count must be a whole number from " +
                                     std::to_string(plaitrex::kFewestLinesMerged) + " to " +
                                     std::to_string(plaitrex::kMostLinesMerged) + ", not '" +
                                     std::string(optarg) + "'"};
                command.options.MultiLines = static_cast<std::int16_t>(*count);
                command.countText = optarg;
                rules |= 1;
                break;
            }
            case 'p':
                command.options.Records = plaitrex::RecordRule::Blank;
                rules |= 2;
                break;
            case 'r':
                try {
                    plaitrex::RecordPattern{optarg};
                } catch (const std::invalid_argument& error) {
                    throw UsageError{"the record pattern '" + std::string(optarg) +
                                     "' does not compile: " + error.what()};
                }
                command.options.Records = plaitrex::RecordRule::Start;
                command.options.RecordStart = optarg;
                rules |= 4;
                break;
            case 's':
                command.options.SpacePad = !delimitersGiven;
                break;
            case kNoSpacePad:
                command.options.SpacePad = false;
                noSpacePad = true;
                break;
            case 'd':
                command.delimiters = Delimiters(optarg);
                command.options.SpacePad = false;  // an empty list puts nothing in between
                delimitersGiven = true;
                break;
            case 'q':
                command.options.QuoteFields = true;
                break;
            case kCsv:
                command.delimiters = {","};
                command.options.SpacePad = false;
                command.options.QuoteFields = true;
                delimitersGiven = true;
                break;
            case 'w': {
                const auto width = WholeNumber(optarg, 0, 32767);
                if (!width)
                    throw UsageError{"the width must be a whole number from 0 to 32767, not '" +
                                     std::string(optarg) + "'"};
                command.options.MinWidthOn = true;
                command.options.MinWidth = static_cast<std::int16_t>(*width);
                break;
            }
            case 'a':
                command.options.AppendFile = true;
                break;
            case 't':
                if (optarg) {
                    if (std::string refused = RefusedFillCharacter(optarg); !refused.empty())
                        throw UsageError{std::move(refused)};
                }
                command.fillChar = optarg ? optarg : " ";
                break;
            case kLf:
                lf = true;
                break;
            case kCr:
                cr = true;
                break;
            case 'o':
                command.output = optarg;
                break;
            case kSync:
                command.sync = true;
                break;
            case kInPlace:
                command.inPlace = true;
                break;
            case 'e':
                command.encoding = {false, Encoding(optarg)};
                forced = true;
                break;
            case kFallbackEncoding:
                fallback = Encoding(optarg);
                break;
            case kOutputEncoding:
                command.outputEncoding = Encoding(optarg);
                break;
            case 'h':
                std::fputs(kHelp, stdout);
                return std::nullopt;
            case kVersion:
                std::puts("plaitrex-join " PLAITREX_VERSION);
                return std::nullopt;
            case ':':
                throw UsageError{"option '" + std::string(argv[optind - 1]) + "' needs a value"};
            default:
                throw UsageError{"unknown option '" + std::string(argv[optind - 1]) + "'"};
        }
    }
    // An empty -d list puts nothing between the lines, as --no-space-pad does.
    if (command.options.QuoteFields &&
        (noSpacePad || (delimitersGiven && command.delimiters.empty())))
        throw UsageError{
            "--quote and --no-space-pad cannot be given together: there are no "
            "fields to quote"};
    if (delimitersGiven && noSpacePad)
        throw UsageError{"--delimiters and --no-space-pad cannot be given together"};
    if (lf && cr) throw UsageError{"--lf and --cr cannot be given together"};
    if (forced && fallback)
        throw UsageError{"--encoding and --fallback-encoding cannot be given together"};
    if (fallback) command.encoding.encoding = *fallback;
    if (std::popcount(static_cast<unsigned>(rules)) > 1)
        throw UsageError{"only one of --count, --paragraphs and --record-start can be given"};
    command.followLineEnds = !lf && !cr;
    command.options.UnixLF = !cr;  // also until the first line end says otherwise
    if (argc - optind > 1)
        throw UsageError{"one INPUT at the most, not '" + std::string(argv[optind + 1]) + "'"};
    if (optind < argc) command.input = argv[optind];
    if (!command.output) {
        if (WritesStandardOutput(command.input)) {
            command.output = "-";
        } else {
            // Records of any length have no count to name the output by.
            command.output = command.options.Records == plaitrex::RecordRule::Lines
                                 ? plaitrex::DeriveOutputFileName(command.input, command.countText)
                                 : plaitrex::OutputFileNameWith(command.input, "Merged");
        }
    }
    return command;
}

// Shows how far a long run is, on a terminal only.
class ProgressLine {
public:
    ProgressLine() : shown_(isatty(STDERR_FILENO) == 1), start_(Clock::now()), last_(start_) {}
    void Update(std::int64_t bytesRead) {
        if (!shown_) return;
        const auto now = Clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
            return;
        std::fprintf(stderr, "\rplaitrex-join: %lld MB read",
                     static_cast<long long>(bytesRead / 1000000));
        last_ = now;
        written_ = true;
    }
    ~ProgressLine() {
        if (written_) std::fputs("\r\033[K", stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    bool written_ = false;
    Clock::time_point start_, last_;
};

std::string OutputName(const Command& command) {
    return *command.output == "-" ? "standard output" : *command.output;
}

// A failure in words. A line's, or bytes not of the input's encoding, are the input's: they name
// the place, and here the file.
std::string Description(const std::exception& failure, const std::string& inputName,
                        const std::string& outputName) {
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
        return "not enough memory to join into " + outputName;
    }
    const bool input = dynamic_cast<const plaitrex::LineFailure*>(&failure) != nullptr ||
                       dynamic_cast<const plaitrex::BrokenText*>(&failure) != nullptr;
    return (input ? inputName + ": " : "") + failure.what();
}

// Refuses to write over the very file being read, which writing anew would empty first and
// appending would make grow while it is read, by its name or through standard output (a shell's
// >> or 1<> on it), as cat refuses.
void CheckNotTheInput(int inputFd, const std::string& input, const std::string& output) {
    struct stat in {};
    if (::fstat(inputFd, &in) != 0) return;
    if (output != "-") return plaitrex::CheckNotTheInput(in, input, output);
    struct stat out {};
    if (S_ISREG(in.st_mode) && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        throw std::runtime_error("standard output: input file " + input + " is the output file");
    }
}

// Translates the input a piece at a time, before the join sees it. A character that a piece's
// end cuts short is carried over to the front of the next piece, so that it is read whole.
class PieceTranslator {
public:
    explicit PieceTranslator(std::string fillChar)
        : fillChar_(std::move(fillChar)),
          grown_(fillChar_.size() > 1
                     ? plaitrex::PieceReader::kLeadRoom + kCarried * plaitrex::kLongestCharacter
                     : 0) {}

    // Translates the piece, which has room for the carried bytes before it; returns where the
    // translated bytes are, with room for what the join must see again before them.
    plaitrex::PieceReader::Piece Take(plaitrex::PieceReader::Piece piece, bool last) {
        char* const begin = piece.data - carriedSize_;
        std::memcpy(begin, carried_, carriedSize_);
        const char* const end = piece.data + piece.size;
        const char* const stop = last ? end : plaitrex::CutCharacter(begin, end);
        // A one-byte fillChar never makes the text longer: in place.
        char* const out = grown_.empty() ? begin : grown_.data() + plaitrex::PieceReader::kLeadRoom;
        const plaitrex::Translated done =
            plaitrex::TranslateCharacters(begin, stop, end, out, fillChar_, textStart_);
        if (done.read != begin) textStart_ = false;  // a byte-order mark may yet be cut short
        carriedSize_ = static_cast<std::size_t>(end - done.read);
        std::memcpy(carried_, done.read, carriedSize_);
        return {out, static_cast<std::size_t>(done.written - out)};
    }

private:
    static constexpr std::size_t kCarried =
        plaitrex::PieceReader::kPieceSize + plaitrex::kLongestCharacter;
    std::string fillChar_;
    std::vector<char> grown_;
    char carried_[plaitrex::kLongestCharacter];
    std::size_t carriedSize_ = 0;
    bool textStart_ = true;
};

// The rule of line ends that the first line end in [begin, end) sets: a CR, with or without an
// LF after it, the CR rule; an LF alone the LF rule. Nothing when there is none.
std::optional<plaitrex::LineEnds> FirstLineEnd(const char* begin, const char* end) {
    const auto* const cr = static_cast<const char*>(std::memchr(begin, '\r', end - begin));
    if (std::memchr(begin, '\n', (cr ? cr : end) - begin) != nullptr) return plaitrex::LineEnds::LF;
    if (cr != nullptr) return plaitrex::LineEnds::CR;
    return std::nullopt;
}

// Turns the input's pieces into UTF-8 as they come, for a text that is not read as it is.
class PieceDecoder {
public:
    explicit PieceDecoder(const plaitrex::EncodingRead& read) : decoder_(read) {}

    // The piece in UTF-8, with room before it as the reader's pieces have.
    plaitrex::PieceReader::Piece Take(plaitrex::PieceReader::Piece piece, bool last) {
        decoded_.assign(plaitrex::PieceReader::kLeadRoom, '\0');
        decoder_.Decode(piece.data, piece.data + piece.size, last, decoded_);
        return {decoded_.data() + plaitrex::PieceReader::kLeadRoom,
                decoded_.size() - plaitrex::PieceReader::kLeadRoom};
    }

private:
    plaitrex::Decoder decoder_;
    std::string decoded_;
};

// Refuses a character of the text that the output's encoding cannot hold before the join
// writes any of its line, naming the line: each piece is tried in that encoding as it comes.
class PieceCheck {
public:
    PieceCheck(const plaitrex::EncodingRead& written, std::optional<plaitrex::LineEnds> rule)
        : encoder_(written), title_(written.encoding.Title()), rule_(rule) {}

    void Take(const char* begin, const char* end, bool last) {
        if (!rule_) rule_ = FirstLineEnd(begin, end);
        tried_.clear();
        try {
            encoder_.Encode(begin, end, last, tried_);
        } catch (const plaitrex::Unencodable& refused) {
            const char* const at = begin + std::max<std::ptrdiff_t>(refused.At(), 0);
            throw plaitrex::LineFailure("line " + std::to_string(lines_ + LineEnds(begin, at)) +
                                        " holds " + refused.Shown() + ", which " + title_ +
                                        " cannot hold");
        }
        lines_ += LineEnds(begin, end);
    }

private:
    std::int64_t LineEnds(const char* begin, const char* end) const {
        if (!rule_) return 0;
        return std::count(begin, end, *rule_ == plaitrex::LineEnds::LF ? '\n' : '\r');
    }

    plaitrex::Encoder encoder_;
    std::string title_;
    std::optional<plaitrex::LineEnds> rule_;
    std::int64_t lines_ = 1;  // the line the next piece begins in
    std::string tried_;
};

// What the input goes through before the join: decoded, translated, tried in the output's
// encoding, each where asked.
struct Stages {
    std::optional<PieceDecoder> decoder;
    std::optional<PieceTranslator> translator;
    std::optional<PieceCheck> check;

    plaitrex::PieceReader::Piece Through(plaitrex::PieceReader::Piece piece, bool last) {
        if (decoder) piece = decoder->Take(piece, last);
        if (translator) piece = translator->Take(piece, last);
        if (check) check->Take(piece.data, piece.data + piece.size, last);
        return piece;
    }
};

// Hands the input to the pass a piece at a time, from the first one on, through the stages.
// Following the line ends, the pass is told the rule before it takes the first one. dropMark: a
// byte-order mark that begins the text is left out (appended to text already).
void JoinPieces(plaitrex::JoinPass& pass, Stages& stages, plaitrex::PieceReader& reader,
                plaitrex::PieceReader::Piece first, bool followLineEnds, bool dropMark) {
    const auto take = [&](const char* begin, const char* end, bool last) {
        if (dropMark) {
            const std::string_view mark = plaitrex::kByteOrderMark;
            const std::string_view start(
                begin, std::min(static_cast<std::size_t>(end - begin), mark.size()));
            // A mark that a short read cuts comes again with the next piece.
            if (!last && start.size() < mark.size() && mark.starts_with(start)) return begin;
            if (start == mark) begin += mark.size();
            dropMark = false;
        }
        if (followLineEnds) {
            if (const std::optional<plaitrex::LineEnds> rule = FirstLineEnd(begin, end)) {
                pass.FollowLineEnds(*rule);
                followLineEnds = false;
            }
        }
        return pass.Take(begin, end, last);
    };
    ProgressLine progress;
    // The unfinished end of the last piece goes in front of the next one: at most a CR or a
    // character cut short, since the pass writes a segment that runs on as it comes.
    char rest[plaitrex::PieceReader::kLeadRoom];
    std::size_t restSize = 0;
    std::int64_t bytesRead = 0;
    for (plaitrex::PieceReader::Piece piece = first; piece.size != 0; piece = reader.Next()) {
        bytesRead += static_cast<std::int64_t>(piece.size);
        piece = stages.Through(piece, false);
        char* const begin = piece.data - restSize;
        std::memcpy(begin, rest, restSize);
        const char* end = piece.data + piece.size;
        const char* unfinished = take(begin, end, false);
        restSize = static_cast<std::size_t>(end - unfinished);
        std::memcpy(rest, unfinished, restSize);
        progress.Update(bytesRead);
    }
    char last[3 * plaitrex::PieceReader::kLeadRoom];
    const plaitrex::PieceReader::Piece tail =
        stages.Through({last + 2 * plaitrex::PieceReader::kLeadRoom, 0}, true);
    char* const begin = tail.data - restSize;
    std::memcpy(begin, rest, restSize);
    char* const end = tail.data + tail.size;
    pass.Finish(take(begin, end, true), end);
}

// Refuses, before anything is written, a delimiter or a fill character the output's encoding
// cannot hold, and appending to a file in another encoding.
void CheckWritable(const Command& command, const plaitrex::TextEncoding& written) {
    for (const std::string& delimiter : command.delimiters)
        plaitrex::CheckWritable(delimiter, written);
    if (command.fillChar) plaitrex::CheckWritable(*command.fillChar, written);
    if (command.options.AppendFile && *command.output != "-")
        plaitrex::CheckAppendable(*command.output, written);
}

// Reads the input a piece at a time and joins as it goes: the text is never held whole. The
// first piece is read before the output is opened, so that an input that gives no text (a
// folder, a device that fails) leaves the output as it was.
void Join(const Command& command, int inputFd, const std::string& inputName) {
    CheckNotTheInput(inputFd, inputName, *command.output);
    // The first piece holds what decides the encoding, whatever the reads of a pipe bring.
    plaitrex::PieceReader reader(inputFd, inputName,
                                 command.encoding.automatic ? plaitrex::kDecidingSize : 0);
    const plaitrex::PieceReader::Piece first = reader.Next();
    const plaitrex::EncodingRead read =
        plaitrex::DecideEncoding({first.data, first.size}, command.encoding);
    const plaitrex::EncodingRead written =
        command.outputEncoding && *command.outputEncoding != read.encoding
            ? plaitrex::EncodingRead{*command.outputEncoding}
            : read;
    CheckWritable(command, written.encoding);
    plaitrex::OutputFile out =
        *command.output == "-" ? plaitrex::OutputFile(STDOUT_FILENO, OutputName(command))
                               : plaitrex::OutputFile(*command.output, command.options.AppendFile,
                                                      nullptr, command.sync, command.inPlace);
    out.WriteIn(written);
    plaitrex::JoinPass pass(command.options, out, {}, command.delimiters);
    Stages stages;
    if (!read.Plain()) stages.decoder.emplace(read);
    if (command.fillChar) stages.translator.emplace(*command.fillChar);
    if (written.encoding != read.encoding && !written.encoding.IsUtf8()) {
        stages.check.emplace(written, command.followLineEnds
                                          ? std::nullopt
                                          : std::optional(LineEndsOf(command.options)));
    }
    try {
        JoinPieces(pass, stages, reader, first, command.followLineEnds, out.AppendsToText());
        out.Commit();
    } catch (const std::exception& failure) {
        // A failed run leaves the output as it was before, as far as it can, and says how.
        throw plaitrex::RunFailure(Description(failure, inputName, OutputName(command)),
                                   out.Undo());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Command> command;
    try {
        command = Parse(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "plaitrex-join: %s\nTry 'plaitrex-join --help' for more.\n",
                     error.message.c_str());
        return kExitUsage;
    }
    if (!command) return kExitOk;
    // A reader of standard output that has gone ends the program quietly, as it ends cat.
    plaitrex::UndoOutputsOnEndSignals(false);
    const bool standardInput = command->input == "-";
    const std::string inputName = standardInput ? kStandardInput : command->input;
    const int inputFd =
        standardInput ? STDIN_FILENO : ::open(command->input.c_str(), O_RDONLY | O_CLOEXEC);
    try {
        if (inputFd < 0) throw std::system_error(errno, std::generic_category(), inputName);
        Join(*command, inputFd, inputName);
    } catch (const std::exception& failure) {  // names the file and the reason
        // Every failure says what became of the output; standard output keeps what went out.
        const std::string undone = *command->output == "-"
                                       ? ""
                                       : plaitrex::WhatBecameOfTheOutput(failure, *command->output);
        const std::string ending = undone.empty() ? "" : " (" + undone + ")";
        std::fprintf(stderr, "plaitrex-join: %s%s\n",
                     Description(failure, inputName, OutputName(*command)).c_str(), ending.c_str());
        return kExitFailed;
    }
    return kExitOk;
}
