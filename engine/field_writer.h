// Writes a segment as a field of a row: what goes before it, its bytes, its padding, and with
// quoting its double quotes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.h"
#include "engine/held_text.h"
#include "engine/output_file.h"

namespace plaitrex {

// Owns a field while it is written. Without quoting its bytes go straight out. With quoting
// (CSV, RFC 4180: in double quotes, each one inside doubled, when it holds a separator, a double
// quote or a line end, or is empty and alone in its row) they are held until the quoting is
// decided: at the first such byte the field is quoted and goes straight out from then on;
// otherwise its end decides, its padding seen too. Copied out of pieces that pass, a field held
// past kHeldInMemory bytes (or half the bound of what is held) goes on in an unnamed temporary
// file, all but the last bytes, which a separator may begin in: a field of any length takes a
// few MB, and the output is the same.
class FieldWriter {
public:
    static constexpr std::size_t kHeldInMemory = std::size_t{1} << 20;

    // quoteAgainst: the separators chosen; null without quoting. held: for a field undecided.
    FieldWriter(OutputFile& out, std::size_t width, const std::vector<std::string>* quoteAgainst,
                HeldText held);
    ~FieldWriter();
    FieldWriter(const FieldWriter&) = delete;
    FieldWriter& operator=(const FieldWriter&) = delete;

    // A field whole, after what goes before it, as End would end it; without quoting in one move
    // where it fits the buffer, a short one as a copy of a fixed size where readable (the bytes
    // that may be read from bytes.data()) allows. Whether, quoting, it was written as nothing.
    bool Whole(std::string_view separator, std::string_view bytes, std::size_t columns, bool alone,
               std::size_t readable) {
        const std::size_t pad = width_ > columns ? width_ - columns : 0;
        if (quoteAgainst_ != nullptr && NeedsQuotes(bytes, pad, *quoteAgainst_, alone)) {
            WholeQuoted(separator, bytes, pad, alone);
            return false;
        }
        const std::size_t size = separator.size() + bytes.size() + pad;
        if (size + kQuickCopy > OutputFile::kCapacity) {
            Begin(separator);
            out_.Put(bytes.data(), bytes.size());
            out_.PutSpaces(pad);
        } else {
            char* d = out_.Reserve(size + kQuickCopy);
            if (separator.size() == 1) {
                *d++ = separator[0];
            } else {
                d = std::copy(separator.begin(), separator.end(), d);
            }
            if (bytes.size() <= kQuickCopy && readable >= kQuickCopy) {
                std::memcpy(d, bytes.data(), kQuickCopy);  // the bytes past it are written over
                d += bytes.size();
            } else {
                d = std::copy(bytes.begin(), bytes.end(), d);
            }
            out_.Filled(std::fill_n(d, pad, ' '));
        }
        return quoteAgainst_ != nullptr && size == 0;
    }

    bool Quoting() const { return quoteAgainst_ != nullptr; }

    // A new field, after what goes before it.
    void Begin(std::string_view separator) { out_.Put(separator.data(), separator.size()); }
    // More of the field, of line number.
    void Bytes(const char* begin, const char* end, std::int64_t number) {
        if (quoteAgainst_ == nullptr) {
            out_.Put(begin, static_cast<std::size_t>(end - begin));
        } else {
            QuotedBytes(begin, end, number);
        }
    }
    // Ends the field, of columns display columns (counted up to the width); alone: the only
    // field of its row. Whether, quoting, it was written as nothing at all (an empty field).
    bool End(std::size_t columns, bool alone);

private:
    static constexpr std::size_t kQuickCopy = 32;

    void WholeQuoted(std::string_view separator, std::string_view bytes, std::size_t pad,
                     bool alone);
    void QuotedBytes(const char* begin, const char* end, std::int64_t number);
    void PutDoubled(std::string_view bytes);
    void Quote();
    // Moves what is held, but the bytes a separator may begin in, to the temporary file.
    void Spill(std::int64_t number);
    // Writes the field held so far, the temporary file's bytes first; doubled: its quotes.
    void PutHeld(bool doubled);

    OutputFile& out_;
    std::size_t width_;
    const std::vector<std::string>* quoteAgainst_;
    std::size_t seenAgain_ = 0;  // the bytes a separator may reach back from new ones
    HeldText held_;
    int spill_ = -1;           // made at the first field held that long
    std::size_t spilled_ = 0;  // the bytes of the field there, before the ones held
    bool quoted_ = false;      // the opening quote written, the rest going straight out
};

}  // namespace plaitrex
