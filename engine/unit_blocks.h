// UTF-8 of one to three bytes a character turned into UTF-16 or a code page of one byte a
// character, and back, many characters at a time, by AVX-512 where the processor has it.
#pragma once

#include <cstdint>

namespace plaitrex {

// Whether the processor converts by blocks (AVX-512 with its byte permutes and its byte and
// word compression, and BMI2); where it does not, the functions below take nothing.
bool UnitBlocks();

// Where a conversion by blocks stopped: the next byte to read and to write.
struct BlocksDone {
    const char* from;
    char* to;
};

// Turns the UTF-16 units from p on (little-endian unless big) into UTF-8 at to, 32 units at a
// time while 32 are left, up to the first block that holds a surrogate, which the caller pairs
// itself. 112 bytes may be stored at to for every 32 units read: three bytes for each and 16
// of room.
BlocksDone Utf16ToUtf8Blocks(const char* p, const char* end, char* to, bool big);

// Turns the UTF-8 characters from p on, which begins one, into UTF-16 units at to (little-
// endian unless big), 32 bytes at a time while 34 are left, up to the first block that holds a
// character of four bytes, or a byte that is not well-formed UTF-8, which the caller takes one
// by one. Every block stores 64 bytes at to: two for each byte read.
BlocksDone Utf8ToUtf16Blocks(const char* p, const char* end, char* to, bool big);

// The same characters written in a code page of one byte a character, at to (32 bytes stored
// for every 32 read): byteOf[code] is the page's byte of a code below U+10000, -1 where the
// page has none (65537 entries, the last one read and never used); asciiSame: the page's bytes
// below 128 are ASCII's. A block with a character the page has no byte for is left to the
// caller too.
BlocksDone Utf8ToPageBlocks(const char* p, const char* end, char* to, const std::int16_t* byteOf,
                            bool asciiSame);

// The UTF-8 of a code page's bytes from 128 on, for reading it by blocks: a byte's lead and
// follower where its character takes two bytes (length 2), its one byte where it takes one
// (length 1); length 0 for any other, which the caller reads itself.
struct PageHigh {
    alignas(64) std::uint8_t lead[128];
    alignas(64) std::uint8_t follower[128];
    alignas(64) std::uint8_t length[128];
};

// Reads the bytes from p on in a code page whose bytes below 128 are ASCII, 64 at a time while
// 64 are left, up to the first block with a byte of length 0 (high), as UTF-8 at to: 128
// bytes stored for every 64 read.
BlocksDone PageToUtf8Blocks(const char* p, const char* end, char* to, const PageHigh& high);

}  // namespace plaitrex
