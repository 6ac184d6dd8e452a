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

#include "engine/characters.h"
#include "engine/end_signals.h"
#include "engine/failure_words.h"
#include "engine/join_options.h"
#include "engine/join_pass.h"
#include "engine/join_stream.h"
#include "engine/output_target.h"
#include "engine/record_pattern.h"
#include "engine/text_encoding.h"

namespace {

// The help text promises these three to scripts: kExitUsage for a command line Parse refuses,
// before the input is opened, and kExitFailed for a run that fails, an input that cannot be opened
// included.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr const char* kStandardInput = "standard input";

// What Parse makes of the arguments and main runs. countText keeps the digits of -n as typed,
// because the output's name is made from them: -n 007 sets linesMerged to 7 but hands on 007.
struct Command {
    plaitrex::JoinPlan join;
    std::string input = "-";
    std::string countText = std::to_string(plaitrex::kDefaultLinesMerged);
    bool verbose = false;
};

// It does not derive from std::exception, so the handler round the run would not take it. It has
// to be thrown from within Parse, where main turns it into a message and exit status 2.
struct UsageError {
    std::string message;
};

// Printed whole by -h. Limits, defaults and option names stand here in words, so a change to the
// option table, to kMostLinesMerged or to the default count has to be carried over by hand.
constexpr const char* kHelp =
    "Usage: plaitrex-join [OPTION]... [INPUT]\n"
    "Merge every N lines of INPUT into one line. INPUT is a file, or - or nothing for\n"
    "standard input. The first line end of INPUT sets where lines end: a CR gives\n"
    "lines that end at CR or CR LF, merged lines ending with CR LF (Windows text); an\n"
    "LF, or no line end at all, lines and merged lines that end at LF (Unix text).\n"
    "The last merged line is completed with empty lines.\n"
    "Text is read as UTF-8: widths count display columns and the translation\n"
    "replaces whole characters; a byte that is not UTF-8 counts as one character.\n"
    "A byte-order mark names UTF-8, UTF-16 LE or BE, UTF-32 LE or BE; without one,\n"
    "the first 64 KiB decide: UTF-16 LE or BE where its units say so, else UTF-8\n"
    "unless they hold as many bytes that are not UTF-8 as multi-byte UTF-8\n"
    "characters, or more: then the fallback code page. It is written back in its\n"
    "own encoding.\n"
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
    "  -v, --verbose          say on standard error which encoding INPUT is read in,\n"
    "                         and why\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "On Unix text, -n N -d LIST writes what paste -d LIST with N times - writes, but\n"
    "for an empty input (paste writes nothing, plaitrex-join one line of N empty lines)\n"
    "and a CR before an LF (paste keeps it in the line, plaitrex-join drops it).\n"
    "\n"
    "Lines of any length take a few MB (a field -q has not decided to quote after\n"
    "1 MB waits in a temporary file in $TMPDIR or /tmp), but a line -r matches a\n"
    "pattern on is held, at most the smallest of half the memory, the control\n"
    "group's memory.max and the process's address space and data limits: a longer\n"
    "one fails the run, naming the line.\n"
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
    // The digits are checked first because atoi would take "2x" as 2 and accept a sign or leading
    // blanks. Six digits at the most keep the value within an int; leading zeros count among them,
    // so "000002" is 2 but "0000002" is refused.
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
    // "--translate=" with nothing after it arrives as an empty text. It is refused before
    // CharacterAt, which would have no byte to look at.
    if (length == 0) return refused;
    const plaitrex::Character c = plaitrex::CharacterAt(text, text + length);
    // The first character must use up the whole text: "ab" has length 2 but its first character
    // length 1, so it is refused, while the two bytes of an accented letter pass as one character.
    if (c.length != length) return refused;
    // A single byte from 0x80 up that is part of no sequence is a stray byte, not a character, and
    // would put bytes that are not UTF-8 into the text.
    if (!c.sequence && c.code >= 0x80) return refused + ": it is not UTF-8";
    // What is left is one well-formed character. An empty reason accepts it, and the empty result
    // tells Parse so; otherwise the reason is added to the message.
    const std::string_view why = plaitrex::WhyNotAlone(c.code);
    return why.empty() ? "" : refused + ": " + std::string(why);
}

// Without -o, what is read as a stream goes to standard output, as standard input does: an
// input named by a descriptor (/dev/stdin, a process substitution's /dev/fd/63), even one the
// shell opened on a file, and one that is no file (a FIFO, a device). Only a file's name gives
// another name.
bool WritesStandardOutput(const std::string& input) {
    // When stat fails, as for a missing file, the answer is false: a file name is derived, and the
    // open in main then reports the reason. A folder counts as a name too, not as a stream.
    struct stat info {};
    return input == "-" || plaitrex::NamesADescriptor(input) ||
           (::stat(input.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
}

// paste's delimiter list: one delimiter a UTF-8 character (a byte that begins none is one of
// its own), with the escapes \n, \t, \\ and \0 (no character at all), and \b, \f, \r and \v
// as paste takes them; any other escaped character stands for itself.
std::vector<std::string> Delimiters(std::string_view list) {
    // The two strings pair by position: 'n' at 0 means a line feed, 'b' at 2 a backspace. A new
    // escape needs its letter and its meaning at the same place in both.
    constexpr std::string_view kEscaped = "ntbfrv", kMeant = "\n\t\b\f\r\v";
    std::vector<std::string> delimiters;
    const char* const end = list.data() + list.size();
    for (const char* at = list.data(); at < end;) {
        const bool escaped = *at == '\\';
        // The increment steps over the backslash, so from here on "at" stands on the escaped
        // character. With nothing behind the backslash there is no character to read, and the list
        // is refused.
        if (escaped && ++at == end)
            throw UsageError{"the delimiter list ends with a lone backslash: '" +
                             std::string(list) + "'"};
        // Measured after the backslash, so an escaped character of several bytes is taken whole
        // and not split.
        const std::size_t length = plaitrex::CharacterAt(at, end).length;
        const std::size_t escape = escaped ? kEscaped.find(*at) : std::string_view::npos;
        if (escaped && *at == '0') {
            // An empty delimiter still takes its turn: the list ,\0\t gives three entries, a
            // comma, nothing and a tab. That differs from an empty list, which has no entries at
            // all.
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

// Turns an unknown name into a UsageError. The handler round Parse in main takes no other type, so
// the std::invalid_argument must not get out of here.
plaitrex::TextEncoding Encoding(const char* name) {
    try {
        return plaitrex::TextEncoding::Named(name);
    } catch (const std::invalid_argument& unknown) {
        throw UsageError{unknown.what()};
    }
}

// Reads the arguments; std::nullopt when --help or --version answered already.
std::optional<Command> Parse(int argc, char** argv) {
    // Options without a short letter. They start at 256, above the value of any option letter, so
    // that getopt_long's result is never ambiguous in the switch.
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
    // Bits and not a counter, so that the same option given twice is no conflict: -n 2 -n 5 leaves
    // one bit set and the last count stands, while -n 2 -p sets two.
    int rules = 0;  // -n, -p and -r given, as bits
    // The value of an optional_argument has to be attached: -tX or --translate=X. In "-t X" the X
    // is taken as INPUT. The entry of zeros ends the table, as getopt_long requires.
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
        {"verbose", no_argument, nullptr, 'v'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    Command command;
    // These record what was given, apart from the values. The conflicts are judged after the loop,
    // so the order of the options on the command line does not decide whether they are found.
    bool noSpacePad = false, delimitersGiven = false, lf = false, cr = false, forced = false;
    std::optional<plaitrex::TextEncoding> fallback;
    std::optional<std::string> output;
    bool spacePad = true;
    // Keeps getopt_long from printing messages of its own; the cases ':' and default below word
    // them.
    opterr = 0;
    // The colon at the start of the short options makes a missing value come back as ':' and not
    // as '?', so that it can have its own message. The two colons after t make its value optional.
    for (int option; (option = getopt_long(argc, argv, ":n:pr:sd:qw:at::o:e:vh", longOptions,
                                           nullptr)) != -1;) {
        switch (option) {
            case 'n': {
                const auto count =
                    WholeNumber(optarg, plaitrex::kFewestLinesMerged, plaitrex::kMostLinesMerged);
                if (!count)
                    throw UsageError{"the count must be a whole number from " +
                                     std::to_string(plaitrex::kFewestLinesMerged) + " to " +
                                     std::to_string(plaitrex::kMostLinesMerged) + ", not '" +
                                     std::string(optarg) + "'"};
                command.join.linesMerged = *count;
                command.countText = optarg;
                rules |= 1;
                break;
            }
            case 'p':
                command.join.records = plaitrex::RecordRule::Blank;
                rules |= 2;
                break;
            case 'r':
                try {
                    // Compiled to find a bad pattern now, as an error of the command line with
                    // status 2, and then dropped. The plan carries the pattern as text.
                    plaitrex::RecordPattern{optarg};
                } catch (const std::invalid_argument& error) {
                    throw UsageError{"the record pattern '" + std::string(optarg) +
                                     "' does not compile: " + error.what()};
                }
                command.join.records = plaitrex::RecordRule::Start;
                command.join.recordStart = optarg;
                rules |= 4;
                break;
            case 's':
                spacePad = true;
                break;
            case kNoSpacePad:
                spacePad = false;
                noSpacePad = true;
                break;
            case 'd':
                command.join.separators = Delimiters(optarg);  // an empty list: nothing between
                delimitersGiven = true;
                break;
            case 'q':
                command.join.quoteFields = true;
                break;
            case kCsv:
                // Sets what -d , and -q set together. A later -d replaces just the comma: --csv -d
                // ';' gives quoted fields with semicolons between them.
                command.join.separators = {","};
                command.join.quoteFields = true;
                delimitersGiven = true;
                break;
            case 'w': {
                const auto width = WholeNumber(optarg, 0, 32767);
                if (!width)
                    throw UsageError{"the width must be a whole number from 0 to 32767, not '" +
                                     std::string(optarg) + "'"};
                command.join.width = static_cast<std::size_t>(*width);
                break;
            }
            case 'a':
                command.join.append = true;
                break;
            case 't':
                if (optarg) {
                    // A null optarg means -t without a value and stands for a space. It is not the
                    // empty text of "--translate=", which RefusedFillCharacter turns down.
                    if (std::string refused = RefusedFillCharacter(optarg); !refused.empty())
                        throw UsageError{std::move(refused)};
                }
                command.join.fillChar = optarg ? optarg : " ";
                break;
            case kLf:
                lf = true;
                break;
            case kCr:
                cr = true;
                break;
            case 'o':
                output = optarg;
                break;
            case kSync:
                command.join.flush = true;
                break;
            case kInPlace:
                command.join.inPlace = true;
                break;
            case 'e':
                // The false turns the automatic decision off: the input is read in this encoding
                // and no fallback page comes into play, which is why --fallback-encoding is
                // refused beside it.
                command.join.encoding = {false, Encoding(optarg)};
                forced = true;
                break;
            case 'v':
                command.verbose = true;
                break;
            case kFallbackEncoding:
                // Held aside until the loop ends. Written into the plan at once, it would
                // overwrite the encoding of an earlier -e before the conflict between the two
                // could be seen.
                fallback = Encoding(optarg);
                break;
            case kOutputEncoding:
                command.join.outputEncoding = Encoding(optarg);
                break;
            case 'h':
                // Answers at once: what stands after -h is not looked at, but a wrong option
                // before it has already thrown. "-h -n 0" shows the help, "-n 0 -h" fails.
                std::fputs(kHelp, stdout);
                return std::nullopt;
            case kVersion:
                std::puts("plaitrex-join " PLAITREX_VERSION);
                return std::nullopt;
            case ':':
                // A value can be missing only at the end of the arguments, and getopt_long has
                // then stepped past the option, so the one before optind is the option itself.
                throw UsageError{"option '" + std::string(argv[optind - 1]) + "' needs a value"};
            default:
                throw UsageError{"unknown option '" + std::string(argv[optind - 1]) + "'"};
        }
    }
    // An empty -d list puts nothing between the lines, as --no-space-pad does.
    if (command.join.quoteFields &&
        (noSpacePad || (delimitersGiven && command.join.separators.empty())))
        throw UsageError{
            "--quote and --no-space-pad cannot be given together: there are no "
            "fields to quote"};
    // Comes after the check on quoting because --csv sets delimitersGiven as well: --csv with
    // --no-space-pad is answered by the message about --quote, not by this one about an option the
    // user did not type.
    if (delimitersGiven && noSpacePad)
        throw UsageError{"--delimiters and --no-space-pad cannot be given together"};
    if (lf && cr) throw UsageError{"--lf and --cr cannot be given together"};
    if (forced && fallback)
        throw UsageError{"--encoding and --fallback-encoding cannot be given together"};
    // Replaces the page alone. The rest of the choice keeps its default, so the text still decides
    // whether the page is used.
    if (fallback) command.join.encoding.encoding = *fallback;
    if (std::popcount(static_cast<unsigned>(rules)) > 1)
        throw UsageError{"only one of --count, --paragraphs and --record-start can be given"};
    // The default separator goes in when no list was given. It asks for delimitersGiven and not
    // for an empty separators, since -d '' leaves that empty on purpose and must stay so.
    if (!delimitersGiven && spacePad) command.join.separators = {plaitrex::kDefaultSeparator};
    // Without --lf or --cr the input's first line end decides, and lineEnds is just the start
    // value. With one of them lineEnds holds for the whole run.
    command.join.followLineEnds = !lf && !cr;
    // LF also until the first line end says otherwise.
    command.join.lineEnds = cr ? plaitrex::LineEnds::CR : plaitrex::LineEnds::LF;
    // GNU getopt_long moves the operands behind the options, so "list.txt -n 3" works as "-n 3
    // list.txt" does. From optind on there are operands alone, and a second one is refused by
    // name.
    if (argc - optind > 1)
        throw UsageError{"one INPUT at the most, not '" + std::string(argv[optind + 1]) + "'"};
    if (optind < argc) command.input = argv[optind];
    // The name can be derived only now, when INPUT, the count and the record rule are final. By
    // the help's own example, list.txt merged by 2 gives listMerge2.txt, and with -p
    // listMerged.txt.
    if (!output) {
        if (WritesStandardOutput(command.input)) {
            output = "-";
        } else {
            // Records of any length have no count to name the output by.
            output = command.join.records == plaitrex::RecordRule::Lines
                         ? plaitrex::DeriveOutputFileName(command.input, command.countText)
                         : plaitrex::OutputFileNameWith(command.input, "Merged");
        }
    }
    // Reached by "-o -" and by the derived case alike. Standard output sets outputFd and leaves
    // output empty; main later tells the two kinds apart by outputFd. outputName is what messages
    // call the output. A file really named "-" can be given as "./-".
    if (*output == "-") {
        command.join.outputFd = STDOUT_FILENO;
        command.join.outputName = "standard output";
    } else {
        command.join.output = command.join.outputName = *output;
    }
    return command;
}

// Shows how far a long run is, on a terminal only.
class ProgressLine {
public:
    ProgressLine() : shown_(isatty(STDERR_FILENO) == 1), start_(Clock::now()), last_(start_) {}
    // Takes the count of bytes read so far, not the size of the last piece. It may be called as
    // often as pieces come, since it limits its own printing.
    void Update(std::int64_t bytesRead) {
        if (!shown_) return;
        const auto now = Clock::now();
        // Nothing shows in the first second, so a short run stays silent; after that at least 200
        // ms lie between two prints. Calls at 0.5, 1.0, 1.1 and 1.2 s print at 1.0 and 1.2.
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
            return;
        // The carriage return writes each figure over the last one on the same line. A megabyte is
        // 1,000,000 bytes here and the division rounds down: 1,999,999 bytes show as 1 MB.
        std::fprintf(stderr, "\rplaitrex-join: %lld MB read",
                     static_cast<long long>(bytesRead / 1000000));
        last_ = now;
        written_ = true;
    }
    ~ProgressLine() {
        // Returns to the start of the line and clears it, if anything was printed. When the run
        // throws, this happens before main's handler prints, so the failure message starts on an
        // empty line.
        if (written_) std::fputs("\r\033[K", stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    bool written_ = false;
    // start_ must stay declared before last_: members are initialised in this order, and the
    // constructor copies start_ into last_.
    Clock::time_point start_, last_;
};

// Why the input is read in its encoding, as -v says it.
std::string WhyRead(const plaitrex::EncodingRead& read, const plaitrex::EncodingChoice& choice) {
    // The order of the tests matters, for several may hold at once: a mark is named before -e, and
    // the reasons that follow are for a text with neither.
    if (read.marked) return "its byte-order mark";
    if (read.chosen) return "chosen by -e";
    const std::string unmarked = "no byte-order mark; ";
    if (read.encoding.IsWide()) return unmarked + "its units are UTF-16 text";
    if (read.fallback) return unmarked + "not UTF-8 in its first 64 KiB";
    // Here choice.encoding is the fallback page that was turned down, not the encoding the input
    // is read in. This is the one answer that needs the choice as well as the result.
    if (read.notThePage) {
        return unmarked + "not UTF-8, but " + choice.encoding.Name() +
               " leaves a byte of its first 64 KiB undefined";
    }
    return unmarked + "UTF-8 in its first 64 KiB";
}

}  // namespace

// Parses, opens the input and hands the plan to JoinStream, which does the whole join and reports
// back through two callbacks. Errors of the command line end before the input is opened, with
// status 2. From the open on, each failure arrives as a std::exception at the one handler below,
// is put into words together with the fate of the output, and gives status 1.
int main(int argc, char** argv) {
    std::optional<Command> command;
    try {
        command = Parse(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "plaitrex-join: %s\nTry 'plaitrex-join --help' for more.\n",
                     error.message.c_str());
        return kExitUsage;
    }
    // The help or the version has been printed already, so there is nothing to run and that is a
    // success.
    if (!command) return kExitOk;
    // A reader of standard output that has gone ends the program quietly, as it ends cat.
    plaitrex::UndoOutputsOnEndSignals(false);
    const bool standardInput = command->input == "-";
    const std::string inputName = standardInput ? kStandardInput : command->input;
    // Opened before the try, but judged inside it, so that a missing file is worded by the same
    // handler as a failure in mid-run.
    const int inputFd =
        standardInput ? STDIN_FILENO : ::open(command->input.c_str(), O_RDONLY | O_CLOEXEC);
    try {
        // No other call comes between the open and this test, so errno still belongs to the open.
        if (inputFd < 0) throw std::system_error(errno, std::generic_category(), inputName);
        // Lives inside the try and is declared before the callbacks that refer to it: it outlasts
        // their use, and a throw destroys it before the handler prints.
        ProgressLine progress;
        plaitrex::JoinProgress shown;
        shown.TextTaken = [&progress](std::int64_t bytesRead) { progress.Update(bytesRead); };
        if (command->verbose) {
            // Set for -v alone; otherwise the callback stays empty. It holds references to the
            // command and the input's name, which both outlive the call of JoinStream.
            shown.EncodingDecided = [&](const plaitrex::EncodingRead& read) {
                std::fprintf(stderr, "%s: %s (%s)\n", inputName.c_str(),
                             read.encoding.Title().c_str(),
                             WhyRead(read, command->join.encoding).c_str());
            };
        }
        plaitrex::JoinStream(command->join, inputFd, inputName, shown);
    } catch (const std::exception& failure) {  // names the file and the reason
        // Every failure says what became of the output; standard output keeps what went out.
        const plaitrex::JoinPlan& join = command->join;
        // With a descriptor there is no output file whose fate could be told, so nothing is passed
        // in place of its path; the output's name goes along in both cases.
        const plaitrex::FailureWords words = plaitrex::WordFailure(
            failure, inputName, join.outputFd >= 0 ? std::nullopt : std::optional(join.output),
            join.outputName);
        // The words about the output go in brackets behind the reason. When there are none, the
        // brackets are left out too.
        const std::string ending = words.ending.empty() ? "" : " (" + words.ending + ")";
        std::fprintf(stderr, "plaitrex-join: %s%s\n", words.named.c_str(), ending.c_str());
        return kExitFailed;
    }
    return kExitOk;
}
