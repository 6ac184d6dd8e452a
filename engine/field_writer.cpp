#include "engine/field_writer.h"

#include <algorithm>

namespace plaitrex {

FieldWriter::FieldWriter(OutputFile& out, std::size_t width,
                         const std::vector<std::string>* quoteAgainst, HeldText held)
    : out_(out), width_(width), quoteAgainst_(quoteAgainst), held_(std::move(held)) {
    if (quoteAgainst_ != nullptr) {
        for (const std::string& separator : *quoteAgainst_) {
            seenAgain_ = std::max(seenAgain_, separator.size());
        }
    }
}

void FieldWriter::WholeQuoted(std::string_view separator, std::string_view bytes, std::size_t pad,
                              bool alone) {
    Begin(separator);
    WriteField(out_, bytes, pad, *quoteAgainst_, alone);
}

void FieldWriter::QuotedBytes(const char* begin, const char* end, std::int64_t number) {
    if (quoted_) return PutDoubled({begin, static_cast<std::size_t>(end - begin)});
    const std::size_t before = held_.Size();
    held_.Append(begin, end, number);
    // Only the new bytes, with those before them that a separator may begin in, can decide.
    const std::string_view field = held_.View();
    const std::size_t from = before > seenAgain_ ? before - seenAgain_ : 0;
    if (NeedsQuotes(field.substr(from), 0, *quoteAgainst_, false)) Quote();
}

void FieldWriter::Quote() {
    out_.Put("\"", 1);
    PutDoubled(held_.View());
    held_.Clear();
    quoted_ = true;
}

void FieldWriter::PutDoubled(std::string_view bytes) {
    for (std::size_t quote; (quote = bytes.find('"')) != std::string_view::npos;) {
        out_.Put(bytes.data(), quote + 1);
        out_.Put("\"", 1);
        bytes.remove_prefix(quote + 1);
    }
    out_.Put(bytes.data(), bytes.size());
}

bool FieldWriter::End(std::size_t columns, bool alone) {
    const std::size_t pad = width_ > columns ? width_ - columns : 0;
    if (quoteAgainst_ != nullptr && !quoted_ &&
        NeedsQuotes(held_.View(), pad, *quoteAgainst_, alone)) {
        Quote();
    }
    const bool nothing = quoteAgainst_ != nullptr && !quoted_ && held_.Size() == 0 && pad == 0;
    if (!quoted_) out_.Put(held_.View().data(), held_.Size());
    out_.PutSpaces(pad);
    if (quoted_) out_.Put("\"", 1);
    held_.Clear();
    quoted_ = false;
    return nothing;
}

}  // namespace plaitrex
