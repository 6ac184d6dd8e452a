// Numbers and output names from any text: never a crash, and the plain model's answer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/join_options.h"
#include "tests/support/reference_model.h"

namespace {

void Check(bool holds, const char* what, const std::string& text) {
    if (holds) return;
    std::fprintf(stderr, "%s for \"%s\"\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte splits the input into a count text and a path.
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = size ? data[0] % (size + 1) : 0;
    const std::string count = all.substr(0, split), path = all.substr(split);

    const double number = plaitrex::LeadingNumber(count);
    const double expected = plaitrex::reference::LeadingNumber(count);
    Check(number == expected || (std::isnan(number) && std::isnan(expected)), "LeadingNumber differs", count);

    const double rounded = std::nearbyint(number);
    try {
        const int value = plaitrex::FieldInteger(count);
        Check(rounded == value, "FieldInteger differs", count);
    } catch (const std::overflow_error&) {
        Check(!(rounded >= -32768 && rounded <= 32767), "FieldInteger refused a 16-bit number", count);
    }

    const std::size_t dot = path.rfind('.');
    try {
        const std::string name = plaitrex::DeriveOutputFileName(path, count);
        Check(dot != std::string::npos, "a name without a dot", path);
        Check(name.compare(0, dot, path, 0, dot) == 0, "the head changed", path);
        Check(name.compare(name.size() - (path.size() - dot), std::string::npos, path, dot) == 0,
              "the tail changed", path);
        Check(name.compare(dot, 5, "Merge") == 0, "no Merge", path);
    } catch (const std::invalid_argument&) {
        Check(dot == std::string::npos, "a name with a dot refused", path);
    }
    return 0;
}
