// The segments of a merged line as fields of a table: what stands between them, and CSV quoting
// (RFC 4180) for a field that holds what would break its row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plaitrex {

class OutputFile;

// Whether a field of these bytes, with padding spaces after them, must be enclosed in double
// quotes: it holds a double quote, a CR, an LF or one of the separators (each a text of its
// own, which may reach from the bytes into the padding), or it is empty and alone in its row,
// which CSV readers would take for a row of no fields at all.
bool NeedsQuotes(std::string_view field, std::size_t padding,
                 const std::vector<std::string>& separators, bool alone);

// Writes the field and its padding to out, enclosed in double quotes with each double quote
// inside doubled when it needs them, as it is otherwise.
void WriteField(OutputFile& out, std::string_view field, std::size_t padding,
                const std::vector<std::string>& separators, bool alone);

}  // namespace plaitrex
