// Writes the benchmark's texts: short lines of letters, digits and blanks, the same lines
// once ended by CR LF and once by LF alone, and with --utf8 lines of the same shape whose
// letters are partly Latin accents and CJK characters (LF only). Deterministic, so every run
// measures the same text.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

int main(int argc, char** argv) {
    const bool utf8 = argc == 4 && std::string(argv[1]) == "--utf8";
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_text MEGABYTES CRLF-PATH LF-PATH\n"
                             "       make_text --utf8 MEGABYTES LF-PATH\n");
        return 2;
    }
    const long long target = std::atoll(argv[utf8 ? 2 : 1]) * 1000 * 1000;
    std::ofstream crlf(utf8 ? "/dev/null" : argv[2], std::ios::binary), lf(argv[3], std::ios::binary);
    std::mt19937 random(1);
    const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789 ";
    const char* const others[] = {"\xC3\xA9", "\xC3\xA8", "\xC3\xBC", "\xC3\x85", "\xC3\xB1",
                                  "\xC3\xA7", "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE8\xAA\x9E",
                                  "\xE4\xB8\xAD", "\xE6\x96\x87", "\xED\x95\x9C"};
    std::uniform_int_distribution<> length(0, 30), letter(0, ascii.size() - 1), other(0, 11),
        pick(0, 3);
    std::string line;
    for (long long written = 0; written < target; written += line.size() + 2) {
        line.clear();
        for (int n = length(random); n > 0; --n) {
            if (utf8 && pick(random) == 0) {
                line += others[other(random)];
            } else {
                line += ascii[letter(random)];
            }
        }
        crlf << line << "\r\n";
        lf << line << '\n';
    }
    return crlf && lf ? 0 : 1;
}
