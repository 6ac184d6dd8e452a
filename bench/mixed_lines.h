// Short lines a quarter of whose characters are Latin accents, CJK and Hangul, as
// bench/make_text --utf8 writes them, or their ASCII twin of the same byte lengths.
#pragma once

#include <random>
#include <string>

inline std::string MixedLines(std::size_t size, bool ascii) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789 ";
    const char* const others[] = {"\xC3\xA9",     "\xC3\xA8",     "\xC3\xBC",     "\xC3\x85",
                                  "\xC3\xB1",     "\xC3\xA7",     "\xE6\x97\xA5", "\xE6\x9C\xAC",
                                  "\xE8\xAA\x9E", "\xE4\xB8\xAD", "\xE6\x96\x87", "\xED\x95\x9C"};
    std::mt19937 random(1);
    std::uniform_int_distribution<> length(0, 30), letter(0, letters.size() - 1), other(0, 11),
        pick(0, 3);
    std::string text;
    while (text.size() < size) {
        for (int n = length(random); n > 0; --n) {
            if (pick(random) == 0) {
                const std::string character = others[other(random)];
                text += ascii ? std::string(character.size(), 'x') : character;
            } else {
                text += letters[static_cast<std::size_t>(letter(random))];
            }
        }
        text += '\n';
    }
    return text;
}
