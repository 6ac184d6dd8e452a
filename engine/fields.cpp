#include "engine/fields.h"

namespace plaitrex {

bool NeedsQuotes(std::string_view field, const std::vector<std::string>& separators) {
    if (field.find_first_of("\"\r\n") != std::string_view::npos) return true;
    for (const std::string& separator : separators) {
        if (!separator.empty() && field.find(separator) != std::string_view::npos) return true;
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
    for (const char c : field) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
}

}  // namespace plaitrex
