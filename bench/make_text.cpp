// Writes the benchmark's texts: short lines of letters, digits and blanks, the same lines
// once ended by CR LF and once by LF alone. Deterministic, so every run measures the same text.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_text MEGABYTES CRLF-PATH LF-PATH\n");
        return 2;
    }
    const long long target = std::atoll(argv[1]) * 1000 * 1000;
    std::ofstream crlf(argv[2], std::ios::binary), lf(argv[3], std::ios::binary);
    std::mt19937 random(1);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789 ";
    std::uniform_int_distribution<> length(0, 30), letter(0, alphabet.size() - 1);
    std::string line;
    for (long long written = 0; written < target; written += line.size() + 2) {
        line.clear();
        for (int n = length(random); n > 0; --n) line += alphabet[letter(random)];
        crlf << line << "\r\n";
        lf << line << '\n';
    }
    return crlf && lf ? 0 : 1;
}
