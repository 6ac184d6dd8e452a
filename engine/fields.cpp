#include "engine/fields.h"

#include <cstring>

namespace plaitrex {

bool NeedsQuotes(std::string_view field, const std::vector<std::string>& separators) {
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

void AppendField(std::string& out, std::string_view field,
                 const std::vector<std::string>& separators, bool alone) {
    if (!NeedsQuotes(field, separators) && !(alone && field.empty())) {
        out += field;
        return;
    }
    out += '"';
    for (std::size_t quote; (quote = field.find('"')) != std::string_view::npos;) {
        out.append(field.substr(0, quote + 1));
        out += '"';
        field.remove_prefix(quote + 1);
    }
    out.append(field);
    out += '"';
}

}  // namespace plaitrex
