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

// Display columns: a byte below 128, or one that begins no sequence, 1; a sequence its width.
inline int Columns(const std::string& text) {
    int columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 4;
        while (n >= 2 && SequenceAt(text, i, n) < 0) --n;
        if (n < 2) {
            ++columns;
            ++i;
            continue;
        }
        columns +=
            std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(SequenceAt(text, i, n))));
        i += n;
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
