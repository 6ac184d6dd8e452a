// The segments of a merged line as fields of a table: what stands between them, and CSV quoting
// (RFC 4180) for a field that holds what would break its row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plaitrex {

// Whether the field must be enclosed in double quotes: it holds a double quote, a CR, an LF or
// one of the separators (each a text of its own).
bool NeedsQuotes(std::string_view field, const std::vector<std::string>& separators);

// Appends the field, enclosed in double quotes with each double quote inside doubled when it
// needs them, as it is otherwise. An empty field that is alone in its row is written as "", as
// CSV readers take an empty line for a row of no fields at all.
void AppendField(std::string& out, std::string_view field,
                 const std::vector<std::string>& separators, bool alone);

}  // namespace plaitrex
