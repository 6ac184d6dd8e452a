// Text in the encodings people have besides UTF-8 (UTF-16, the Windows code pages): naming
// them, telling from a text's beginning which one it is in, and turning it into UTF-8 and back
// a piece at a time, so that the join only ever sees UTF-8. ICU's converters do the work; this
// is the one place that includes ICU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/run_control.h"

namespace plaitrex {

// The code page of a text that is not UTF-8, unless the user chooses another.
constexpr const char* kDefaultFallback = "windows-1252";

// An encoding ICU knows.
class TextEncoding {
public:
    // The encoding a name or alias stands for ("cp1252", "latin1", "KOI8-R", "utf-16le").
    // Throws std::invalid_argument saying why for a name ICU does not know, and for UTF-16 and
    // UTF-32 without a byte order, which would put a byte-order mark wherever a run began.
    static TextEncoding Named(std::string_view name);
    static TextEncoding Utf8() { return TextEncoding("UTF-8", "UTF-8"); }

    // Its MIME name, or its IANA one where it has none, as a setting keeps it: "UTF-8",
    // "UTF-16LE", "windows-1252", "ISO-8859-15".
    const std::string& Name() const { return name_; }
    // As a person reads it: "UTF-16 LE" for "UTF-16LE", otherwise its name.
    std::string Title() const;
    bool IsUtf8() const { return name_ == "UTF-8"; }
    // UTF-16 or UTF-32: ASCII is not written as it is in UTF-8 and the code pages.
    bool IsWide() const { return !IsUtf8() && !ByteOrderMark().empty(); }
    // Its byte-order mark; empty for one that has none (a code page).
    std::string_view ByteOrderMark() const;
    bool operator==(const TextEncoding& other) const { return name_ == other.name_; }

private:
    TextEncoding(std::string name, std::string converter)
        : name_(std::move(name)), converter_(std::move(converter)) {}
    friend class Converter;

    std::string name_;
    std::string converter_;  // ICU's own name, to open its converter by
};

// The user's choice: Automatic, with the code page read where a text is not UTF-8, or one
// encoding for every text.
struct EncodingChoice {
    bool automatic = true;
    TextEncoding encoding = TextEncoding::Named(kDefaultFallback);  // the fallback, or the one
    bool operator==(const EncodingChoice&) const = default;
};

// How a text is read.
struct EncodingRead {
    TextEncoding encoding = TextEncoding::Utf8();
    bool marked = false;    // a byte-order mark begins the text (read as U+FEFF, kept)
    bool fallback = false;  // Automatic's code page: a byte it leaves undefined is kept as it is
    bool chosen = false;    // the user chose it: bytes that are not of it are refused
    // Automatic, no mark: UTF-8 because the fallback page leaves a byte of the text undefined.
    bool notThePage = false;
    // UTF-8 taken byte for byte, valid or not (not chosen, so nothing refused): nothing to
    // convert.
    bool Plain() const { return encoding.IsUtf8() && !chosen; }
};

// How much of a text's beginning decides its encoding.
constexpr std::size_t kDecidingSize = std::size_t{64} << 10;

// The longest byte-order mark.
constexpr std::size_t kLongestMark = 4;

// How a text is read that begins with start: its first kDecidingSize bytes, or the whole text
// when it is shorter. A byte-order mark decides (UTF-8, UTF-16 LE or BE, UTF-32 LE or BE),
// whatever the choice. Otherwise a chosen encoding is the encoding; Automatic reads UTF-16 LE
// or BE where the units say so, else UTF-8 where start is valid UTF-8 or its valid multi-byte
// characters outnumber its invalid bytes, else the fallback code page, unless the page leaves
// one of its bytes undefined (UTF-8 then).
EncodingRead DecideEncoding(std::string_view start, const EncodingChoice& choice);

// Where a text is no text of its encoding: "byte 1235 is not UTF-16 LE (00 D8)".
class BrokenText : public RunFailure {
public:
    using RunFailure::RunFailure;
};

// A text whose byte-order mark names another encoding than the one chosen for it.
class MarkContradicts : public RunFailure {
public:
    using RunFailure::RunFailure;
};

// A character of the text that an encoding cannot hold.
class Unencodable : public std::runtime_error {
public:
    // shown: the character as a message shows it ("'€'", "U+0085", "the byte 0x81").
    Unencodable(std::string shown, const TextEncoding& encoding, std::ptrdiff_t at);
    const std::string& Shown() const { return shown_; }
    // Where the character begins in the text of the call that met it (before it when it began
    // in the call before).
    std::ptrdiff_t At() const { return at_; }

private:
    std::string shown_;
    std::ptrdiff_t at_;
};

class Converter;

// Bytes that grow without being filled first, for a conversion's output, which it writes
// straight into the room it asks for: a string's resize would fill that room with zeros first.
class Bytes {
public:
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // Room for n more bytes at the end, to be written through the pointer returned; Done then
    // makes the bytes end where the writing stopped, so that nothing is appended a byte at a
    // time. Moves the bytes where it must grow.
    char* Room(std::size_t n);
    void Done(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void append(const char* begin, const char* end);

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Turns a text read in its encoding into UTF-8, a piece at a time: a character that a piece's
// end cuts short waits for the next one. Throws BrokenText where a byte sequence is no
// character of the encoding (a byte Automatic's code page leaves undefined is kept as it is),
// or the text ends inside one.
class Decoder {
public:
    explicit Decoder(const EncodingRead& read);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    // Appends the UTF-8 of [begin, end) to out; last: the text ends there.
    void Decode(const char* begin, const char* end, bool last, Bytes& out);
    void Decode(const char* begin, const char* end, bool last, std::string& out);

private:
    std::unique_ptr<Converter> converter_;
    Bytes scratch_;  // a string's bytes, before they are appended to it
};

// Turns UTF-8 into an encoding, a piece at a time: a character that a piece's end cuts short
// waits for the next one. A byte-order mark that begins the text becomes the encoding's own,
// or is left out where it has none. Throws Unencodable for a character the encoding cannot hold,
// and a byte that is no UTF-8 (but one that a fallback code page leaves undefined, which is written
// as it was read).
class Encoder {
public:
    explicit Encoder(const EncodingRead& read);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    // Appends [begin, end) in the encoding to out; last: the text ends there.
    void Encode(const char* begin, const char* end, bool last, Bytes& out);
    void Encode(const char* begin, const char* end, bool last, std::string& out);

private:
    std::unique_ptr<Converter> converter_;
    Bytes scratch_;  // a string's bytes, before they are appended to it
};

// Refuses, with Unencodable ("'€' cannot be written in ISO-8859-1"), a text (a separator, a
// fill character) that the encoding cannot hold.
void CheckWritable(std::string_view text, const TextEncoding& encoding);

// How the text of the regular file at path reads, by its mark or its first kDecidingSize bytes
// as Automatic with the default fallback decides; nothing for an empty file, none at all, or
// what is not a regular file (a FIFO's bytes belong to its reader).
std::optional<EncodingRead> EncodingOfFile(const std::string& path);

}  // namespace plaitrex
