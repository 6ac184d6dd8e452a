// UTF-8 of one to three bytes a character turned into UTF-16 and back many characters at a
// time, by AVX-512 where the processor has it.
#pragma once

namespace plaitrex {

// Whether the processor converts by blocks (AVX-512 with its byte and word compression); where
// it does not, the functions below take nothing.
bool UnitBlocks();

// Where a conversion by blocks stopped: the next byte to read and to write.
struct BlocksDone {
    const char* from;
    char* to;
};

// Turns the UTF-16 units from p on (little-endian unless big) into UTF-8 at to, 16 units at a
// time while 16 are left, up to the first block that holds a surrogate, which the caller pairs
// itself. 64 bytes may be stored at to for every 16 units read: three bytes for each and 16 of
// room.
BlocksDone Utf16ToUtf8Blocks(const char* p, const char* end, char* to, bool big);

// Turns the UTF-8 characters from p on, which begins one, into UTF-16 units at to (little-
// endian unless big), 32 bytes at a time while 34 are left, up to the first block that holds a
// character of four bytes, or a byte that is not well-formed UTF-8, which the caller takes one
// by one. Every block stores 64 bytes at to: two for each byte read.
BlocksDone Utf8ToUtf16Blocks(const char* p, const char* end, char* to, bool big);

}  // namespace plaitrex
