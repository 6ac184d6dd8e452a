// A deliberately plain model of the join and the preview, written from their rules alone,
// character by character, for tests to hold the engine's fast code against.
#pragma once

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

inline std::string Padded(std::string segment, int width) {
    if (width > 0 && segment.size() < static_cast<std::size_t>(width)) segment.resize(width, ' ');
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
