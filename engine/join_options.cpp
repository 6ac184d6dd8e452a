#include "engine/join_options.h"

#include <algorithm>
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

// The power of ten m for which a number is 0.d... x 10^m, from its digits (with at most one
// point, at least one digit not 0) and its exponent ("", or "e" with a sign and digits).
// Exponents far beyond any double's range are held at a bound that keeps the sum exact.
long long DecimalMagnitude(std::string_view mantissa, std::string_view exponent) {
    constexpr long long kBound = 1'000'000'000;
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return -kBound;  // zero
    const auto magnitude =
        static_cast<long long>(point) - static_cast<long long>(first) + (first > point ? 1 : 0);
    long long power = 0;
    for (char c : exponent.substr(std::min<std::size_t>(exponent.size(), 1))) {
        if (IsDigit(c)) power = std::min(kBound, power * 10 + (c - '0'));
    }
    return magnitude + (exponent.find('-') != std::string_view::npos ? -power : power);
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
    const std::size_t mantissaSize = number.size();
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
        // from_chars leaves the value alone: a number too small for a double reads as 0, one
        // too large as infinity.
        value = DecimalMagnitude(std::string_view(number).substr(0, mantissaSize),
                                 std::string_view(number).substr(mantissaSize)) > 0
                    ? HUGE_VAL
                    : 0.0;
    }
    return negative ? -value : value;
}

[[noreturn]] void RefuseField(std::string_view text) {
    throw std::overflow_error("\"" + std::string(text) + "\" is outside -32768 to 32767");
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
    if (!(rounded >= -32768 && rounded <= 32767)) RefuseField(text);
    return static_cast<std::int16_t>(rounded);
}

std::string DeriveOutputFileName(std::string_view inputPath, std::string_view countText) {
    double count = std::round(LeadingNumber(countText));
    if (!std::isfinite(count)) RefuseField(countText);  // "inf" has no place in a path
    if (count == 0) count = 0;                          // no "-0"
    char digits[400];
    const auto written =
        std::to_chars(std::begin(digits), std::end(digits), count, std::chars_format::fixed, 0);
    return OutputFileNameWith(inputPath, "Merge" + std::string(digits, written.ptr));
}

std::string OutputFileNameWith(std::string_view inputPath, std::string_view insertion) {
    // Only the file's own name is looked at: folders such as ~/.config hold dots too. A name
    // whose only dot leads it (.bashrc) has no extension to keep.
    const std::size_t nameStart = inputPath.rfind('/') + 1;  // 0 when there is no "/"
    const std::size_t dot = inputPath.rfind('.');
    const std::size_t insertAt =
        dot != std::string_view::npos && dot > nameStart ? dot : inputPath.size();
    return std::string(inputPath.substr(0, insertAt)) + std::string(insertion) +
           std::string(inputPath.substr(insertAt));
}

}  // namespace plaitrex
