// The segments of a merged line as fields of a table: what stands between them, and CSV quoting
// (RFC 4180) for a field that holds what would break its row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plaitrex {

// Whether a field of these bytes, with padding spaces after them, must be enclosed in double
// quotes: it holds a double quote, a CR, an LF or one of the separators (each a text of its
// own, which may reach from the bytes into the padding), or it is empty and alone in its row,
// which CSV readers would take for a row of no fields at all.
bool NeedsQuotes(std::string_view field, std::size_t padding,
                 const std::vector<std::string>& separators, bool alone);

// Writes the field and its padding to out, enclosed in double quotes with each double quote
// inside doubled when it needs them, as it is otherwise: the one writer of whole fields, for the
// join and for the preview. out takes bytes (Append) and spaces (AppendSpaces), and may take no
// more (Full), which ends the writing early.
template <class Out>
void WriteField(Out& out, std::string_view field, std::size_t padding,
                const std::vector<std::string>& separators, bool alone) {
    const bool quoted = NeedsQuotes(field, padding, separators, alone);
    if (quoted) out.Append("\"");
    for (std::size_t quote;
         quoted && !out.Full() && (quote = field.find('"')) != std::string_view::npos;) {
        out.Append(field.substr(0, quote + 1));
        out.Append("\"");
        field.remove_prefix(quote + 1);
    }
    out.Append(field);
    out.AppendSpaces(padding);
    if (quoted) out.Append("\"");
}

}  // namespace plaitrex
