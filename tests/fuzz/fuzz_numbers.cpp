// Numbers and output names from any text: never a crash, and the plain model's answer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/join_options.h"
#include "tests/fuzz/check.h"
#include "tests/support/reference_model.h"

using plaitrex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte splits the input into a count text and a path.
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = size ? data[0] % (size + 1) : 0;
    const std::string count = all.substr(0, split), path = all.substr(split);

    const double number = plaitrex::LeadingNumber(count);
    const double expected = plaitrex::reference::LeadingNumber(count);
    Check(number == expected || (std::isnan(number) && std::isnan(expected)),
          "LeadingNumber differs");
    // Digit strings that run past a double's range, which short inputs never reach: hundreds
    // of zeros put into the count where its second byte says.
    if (size > 1) {
        const std::size_t at = data[1] % (count.size() + 1);
        const std::string padded =
            count.substr(0, at) + std::string(300 + data[1] * 2, '0') + count.substr(at);
        Check(plaitrex::LeadingNumber(padded) == plaitrex::reference::LeadingNumber(padded),
              "LeadingNumber differs on a long digit string");
    }

    const double rounded = std::nearbyint(number);
    try {
        const int value = plaitrex::FieldInteger(count);
        Check(rounded == value, "FieldInteger differs");
    } catch (const std::overflow_error&) {
        Check(!(rounded >= -32768 && rounded <= 32767), "FieldInteger refused a 16-bit number");
    }

    // The count goes before the last "." of the file's name, or at the end of a name without
    // one (a leading dot does not count).
    const std::size_t nameStart = path.rfind('/') + 1;
    const std::size_t lastDot = path.rfind('.');
    const std::size_t dot =
        lastDot != std::string::npos && lastDot > nameStart ? lastDot : path.size();
    try {
        const std::string name = plaitrex::DeriveOutputFileName(path, count);
        Check(name.compare(0, dot, path, 0, dot) == 0, "the head changed");
        Check(name.compare(name.size() - (path.size() - dot), std::string::npos, path, dot) == 0,
              "the tail changed");
        double merged = std::round(expected);
        if (merged == 0) merged = 0;  // no "-0"
        char digits[400];
        std::snprintf(digits, sizeof digits, "%.0f", merged);
        Check(name.compare(dot, std::string::npos,
                           "Merge" + std::string(digits) + path.substr(dot)) == 0,
              "not Merge and the rounded count");
    } catch (const std::overflow_error&) {
        Check(std::isinf(expected), "a finite count refused");
    }
    return 0;
}
