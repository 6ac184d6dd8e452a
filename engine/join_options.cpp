#include "engine/join_options.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace plaitrex {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

std::string WithoutBlanks(std::string_view text) {
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') kept += c;
    }
    return kept;
}

double ReadRadixInteger(std::string_view digits, int radix) {
    double value = 0;
    for (char c : digits) {
        const int digit = DigitValue(c);
        if (digit >= radix) break;
        value = value * radix + digit;
    }
    return value;
}

// Copies the longest prefix that forms a decimal number into a form std::from_chars reads
// (no "+", exponent letter "e"), so the locale never decides what the decimal point is.
double ReadDecimal(std::string_view text) {
    std::string number;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool digitSeen = false, pointSeen = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            digitSeen = true;
        } else if (text[i] == '.' && !pointSeen) {
            pointSeen = true;
        } else {
            break;
        }
        number += text[i];
    }
    if (!digitSeen) return 0;
    if (i + 1 < text.size() && std::string_view("eEdD").find(text[i]) != std::string_view::npos) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (text[j] == '+' || text[j] == '-') exponent += text[j++];
        const size_t firstDigit = j;
        while (j < text.size() && IsDigit(text[j])) exponent += text[j++];
        if (j > firstDigit) number += exponent;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: tell an underflow (tiny) from an overflow (huge).
        value = number.find("e-") != std::string::npos ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

}  // namespace

double LeadingNumber(std::string_view text) {
    const std::string kept = WithoutBlanks(text);
    const std::string_view view(kept);
    if (view.size() >= 2 && view[0] == '&') {
        if (view[1] == 'H' || view[1] == 'h') return ReadRadixInteger(view.substr(2), 16);
        if (view[1] == 'O' || view[1] == 'o') return ReadRadixInteger(view.substr(2), 8);
    }
    return ReadDecimal(view);
}

std::int16_t FieldInteger(std::string_view text) {
    // nearbyint rounds in the default mode, to nearest with halves to even.
    const double rounded = std::nearbyint(LeadingNumber(text));
    if (!(rounded >= -32768 && rounded <= 32767)) {
        throw std::overflow_error("\"" + std::string(text) + "\" is outside -32768 to 32767");
    }
    return static_cast<std::int16_t>(rounded);
}

std::string DeriveOutputFileName(std::string_view inputPath, std::string_view countText) {
    const size_t dot = inputPath.rfind('.');
    if (dot == std::string_view::npos) {
        throw std::invalid_argument("the path " + std::string(inputPath) +
                                    " has no \".\" to put the count in front of");
    }
    double count = std::round(LeadingNumber(countText));
    if (count == 0) count = 0;  // no "-0"
    char digits[400];
    const auto written =
        std::to_chars(std::begin(digits), std::end(digits), count, std::chars_format::fixed, 0);
    return std::string(inputPath.substr(0, dot)) + "Merge" + std::string(digits, written.ptr) +
           std::string(inputPath.substr(dot));
}

}  // namespace plaitrex
