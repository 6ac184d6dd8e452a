// A deliberately plain model of the join and the preview, written from their rules alone,
// character by character, for tests to hold the engine's fast code against.
#pragma once

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace plaitrex::reference {

// The segments of a text: a CR ends one (an LF right after it belongs to that end), or, with
// lf, an LF ends one (a CR right before it belongs to that end). The rest after the last end
// is a segment too; ended tells how many segments had an end of their own.
inline std::vector<std::string> Segments(const std::string& text, bool lf, std::size_t& ended) {
    std::vector<std::string> segments;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!lf && c == '\r') {
            segments.push_back(current);
            current.clear();
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (lf && c == '\n') {
            if (!current.empty() && current.back() == '\r') current.pop_back();
            segments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    ended = segments.size();
    if (!current.empty()) segments.push_back(current);
    return segments;
}

// The code point of the well-formed UTF-8 sequence of length n at text[i], or -1: the value
// decoded, then held against the range that length may encode and against the surrogates.
inline long SequenceAt(const std::string& text, std::size_t i, std::size_t n) {
    if (n < 2 || i + n > text.size()) return -1;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned leadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    const unsigned leadMark[] = {0, 0, 0xC0, 0xE0, 0xF0};
    if ((byte(0) & ~leadBits[n]) != leadMark[n]) return -1;
    long code = byte(0) & leadBits[n];
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return -1;
        code = code * 64 + (byte(k) & 0x3F);
    }
    const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    return code;
}

// A character's own columns, as the rules of widths give them.
inline int CharacterColumns(long code) {
    const auto* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(code));
    const int width = std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(code)));
    if ((code >= 0x1160 && code <= 0x11FF) || (code >= 0xD7B0 && code <= 0xD7FF)) return 0;
    if (property->category == UTF8PROC_CATEGORY_MC) return width == 2 ? 2 : 1;
    if (property->category == UTF8PROC_CATEGORY_CN) {
        if ((code >= 0x3400 && code <= 0x4DBF) || (code >= 0x4E00 && code <= 0x9FFF) ||
            (code >= 0xF900 && code <= 0xFAFF) || (code >= 0x20000 && code <= 0x2FFFD) ||
            (code >= 0x30000 && code <= 0x3FFFD)) {
            return 2;
        }
        if (code == 0x2065 || (code >= 0xFFF0 && code <= 0xFFF8) ||
            (code >= 0xE0000 && code <= 0xE0FFF)) {
            return 0;
        }
    }
    return width;
}

// The characters of a text, a code point for each sequence and -1 for each byte that begins
// none, cut into extended grapheme clusters: a lone byte, and a character below 128 next to
// another (but CR LF), always stand apart.
inline std::vector<std::vector<long>> Clusters(const std::string& text) {
    std::vector<std::vector<long>> clusters;
    utf8proc_int32_t state = 0;
    long previous = -1;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 4;
        while (n >= 2 && SequenceAt(text, i, n) < 0) --n;
        const long code = n < 2 ? (static_cast<unsigned char>(text[i]) < 0x80
                                       ? static_cast<unsigned char>(text[i])
                                       : -1)
                                : SequenceAt(text, i, n);
        i += n < 2 ? 1 : n;
        bool apart = true;
        if (previous >= 0 && code >= 0 && !(code < 0x80 && previous < 0x80 && previous != '\r')) {
            apart = utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                                     static_cast<utf8proc_int32_t>(code), &state);
        } else {
            state = 0;
        }
        if (apart || clusters.empty()) clusters.emplace_back();
        clusters.back().push_back(code);
        previous = code;
    }
    return clusters;
}

// Display columns, a cluster at a time: an emoji sequence 2; otherwise the sum of its
// characters' own columns, a lone byte and a character below 128 1.
inline int Columns(const std::string& text) {
    int columns = 0;
    for (const std::vector<long>& cluster : Clusters(text)) {
        int sum = 0;
        bool emoji = false;
        for (std::size_t k = 0; k < cluster.size(); ++k) {
            const long code = cluster[k];
            if (code < 0x80) {
                ++sum;
                continue;
            }
            const auto pictographic = [](long c) {
                const auto bound =
                    utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass;
                return c >= 0x80 && (bound == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC ||
                                     bound == UTF8PROC_BOUNDCLASS_E_ZWG);
            };
            const long before = k > 0 ? cluster[k - 1] : -1;
            const long first = cluster[0];
            const bool keycap = (first >= '0' && first <= '9') || first == '#' || first == '*';
            emoji = emoji || (code == 0xFE0F && before >= 0 && pictographic(before)) ||
                    (code == 0x20E3 && before == 0xFE0F && keycap) ||
                    (k > 0 && ((code >= 0x1F3FB && code <= 0x1F3FF) ||
                               (code >= 0x1F1E6 && code <= 0x1F1FF))) ||
                    (before == 0x200D && pictographic(code));
            sum += CharacterColumns(code);
        }
        columns += emoji ? 2 : sum;
    }
    return columns;
}

// The length of the character at text[i]: a sequence's, or 1.
inline std::size_t CharacterLength(const std::string& text, std::size_t i) {
    for (std::size_t n = 4; n >= 2; --n) {
        if (SequenceAt(text, i, n) >= 0) return n;
    }
    return 1;
}

// Every non-printing character replaced by fill: a byte below 32 but LF, CR and SUB, and any
// character above 127, however many bytes it has; a byte-order mark that begins the text stays.
inline std::string Translated(const std::string& text, const std::string& fill) {
    std::string translated;
    std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    translated = text.substr(0, i);
    while (i < text.size()) {
        const auto code = static_cast<unsigned char>(text[i]);
        const bool printing = code == 10 || code == 13 || code == 26 || (code >= 32 && code < 128);
        translated += printing ? std::string(1, text[i]) : fill;
        i += CharacterLength(text, i);
    }
    return translated;
}

inline std::string Padded(std::string segment, int width) {
    const int columns = Columns(segment);
    if (width > 0 && columns < width)
        segment.append(static_cast<std::size_t>(width - columns), ' ');
    return segment;
}

struct Joined {
    std::string bytes;
    std::int64_t linesIn = 0, linesOut = 0;
};

// width 0 or below: no padding.
inline Joined Join(const std::string& text, int count, bool spacePad, int width, bool lf = false) {
    std::size_t ended = 0;
    std::vector<std::string> segments = Segments(text, lf, ended);
    if (segments.empty()) segments.push_back("");
    while (segments.size() % count != 0) segments.push_back("");
    Joined joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i % count != 0 && spacePad) joined.bytes += ' ';
        joined.bytes += Padded(segments[i], width);
        if (i % count == static_cast<std::size_t>(count) - 1) joined.bytes += lf ? "\n" : "\r\n";
    }
    joined.linesIn = static_cast<std::int64_t>(segments.size());
    joined.linesOut = joined.linesIn / count;
    return joined;
}

// Records of any length, gathered first and written after: paragraphs end at a blank line
// (spaces and tabs only, not written), or a record starts at each line the pattern (an
// ECMAScript regular expression here) finds; nothing for no record at all.
inline Joined JoinRecords(const std::string& text, bool paragraphs, const std::string& pattern,
                          bool spacePad, int width, bool lf = false) {
    std::size_t ended = 0;
    const std::vector<std::string> segments = Segments(text, lf, ended);
    const std::regex start(pattern.empty() ? std::string("$^") : pattern);
    std::vector<std::vector<std::string>> records;
    bool open = false;
    for (const std::string& segment : segments) {
        const bool blank = segment.find_first_not_of(" \t") == std::string::npos;
        if (paragraphs && blank) {
            open = false;
            continue;
        }
        if (!open || (!paragraphs && std::regex_search(segment, start))) records.emplace_back();
        open = true;
        records.back().push_back(segment);
    }
    Joined joined;
    for (const std::vector<std::string>& record : records) {
        for (std::size_t i = 0; i < record.size(); ++i) {
            if (i > 0 && spacePad) joined.bytes += ' ';
            joined.bytes += Padded(record[i], width);
        }
        joined.bytes += lf ? "\n" : "\r\n";
    }
    joined.linesIn = static_cast<std::int64_t>(segments.size());
    joined.linesOut = static_cast<std::int64_t>(records.size());
    return joined;
}

struct Preview {
    std::vector<std::string> input, output;
};

// Only segments ended by a line end, at most twenty lines, and only lines made whole.
inline Preview BuildPreview(const std::string& text, int count, bool minWidthOn, int width,
                            bool spacePad, bool lf = false) {
    std::size_t ended = 0;
    const std::vector<std::string> segments = Segments(text, lf, ended);
    Preview preview;
    const std::size_t shown = std::min<std::size_t>(ended, 20 * static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < shown; ++i) {
        preview.input.push_back(Padded(segments[i], minWidthOn ? width : 0));
    }
    for (std::size_t line = 0; (line + 1) * count <= shown; ++line) {
        std::string merged;
        for (int j = 0; j < count; ++j) {
            if (j > 0 && spacePad) merged += ' ';
            merged += preview.input[line * count + j];
        }
        preview.output.push_back(merged);
    }
    return preview;
}

// The number a text begins with, by a regular expression over the text without its blanks.
inline double LeadingNumber(const std::string& text) {
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') kept += c;
    }
    static const std::regex hexadecimal("^&([hH])([0-9a-fA-F]*)"), octal("^&([oO])([0-7]*)");
    static const std::regex decimal("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eEdD][+-]?[0-9]+)?");
    std::smatch match;
    if (std::regex_search(kept, match, hexadecimal) || std::regex_search(kept, match, octal)) {
        double value = 0;
        const int radix = (match[1] == "h" || match[1] == "H") ? 16 : 8;
        for (char c : match[2].str())
            value = value * radix + std::stoi(std::string(1, c), nullptr, 16);
        return value;
    }
    if (!std::regex_search(kept, match, decimal)) {
        return 0;
    }
    std::string number = match[0];
    for (char& c : number) {
        if (c == 'd' || c == 'D') c = 'e';
    }
    return std::strtod(number.c_str(), nullptr);  // the tests run in the C locale
}

}  // namespace plaitrex::reference
