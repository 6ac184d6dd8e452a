#include "engine/fields.h"

#include <algorithm>
#include <cstring>

#include "engine/output_file.h"

namespace plaitrex {
namespace {

bool Holds(std::string_view field, const std::vector<std::string>& separators) {
    // memchr, the C library's vector search, once a byte: far quicker than find_first_of.
    if (field.empty()) return false;
    const auto holds = [&](char c) { return std::memchr(field.data(), c, field.size()); };
    if (holds('"') || holds('\r') || holds('\n')) return true;
    for (const std::string& separator : separators) {
        if (separator.size() == 1
                ? holds(separator[0]) != nullptr
                : !separator.empty() && field.find(separator) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool NeedsQuotes(std::string_view field, std::size_t padding,
                 const std::vector<std::string>& separators, bool alone) {
    if (field.empty() && padding == 0) return alone;
    if (Holds(field, separators)) return true;
    if (padding == 0) return false;
    // A separator in the padded field that the bytes alone do not hold reaches into the padding
    // from no further back than its own length: the field is never copied whole to find it.
    std::size_t longest = 0;
    for (const std::string& separator : separators) longest = std::max(longest, separator.size());
    std::string edge(field.substr(field.size() - std::min(field.size(), longest)));
    edge.append(std::min(padding, longest), ' ');
    return Holds(edge, separators);
}

void WriteField(OutputFile& out, std::string_view field, std::size_t padding,
                const std::vector<std::string>& separators, bool alone) {
    const bool quoted = NeedsQuotes(field, padding, separators, alone);
    if (quoted) out.Put("\"", 1);
    for (std::size_t quote; quoted && (quote = field.find('"')) != std::string_view::npos;) {
        out.Put(field.data(), quote + 1);
        out.Put("\"", 1);
        field.remove_prefix(quote + 1);
    }
    out.Put(field.data(), field.size());
    out.PutSpaces(padding);
    if (quoted) out.Put("\"", 1);
}

}  // namespace plaitrex
