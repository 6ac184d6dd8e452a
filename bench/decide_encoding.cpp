// Prints the encoding each file is read in, as the window and plaitrex-join decide it with
// Automatic and the fallback page given: "FILE<TAB>NAME" a line.
// usage: decide_encoding FALLBACK FILE...
#include <fstream>
#include <iostream>
#include <string>

#include "engine/text_encoding.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: decide_encoding FALLBACK FILE...\n";
        return 2;
    }
    const plaitrex::EncodingChoice choice{true, plaitrex::TextEncoding::Named(argv[1])};
    for (int i = 2; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        std::string start(plaitrex::kDecidingSize, '\0');
        file.read(start.data(), static_cast<std::streamsize>(start.size()));
        start.resize(static_cast<std::size_t>(file.gcount()));
        std::cout << argv[i] << '\t' << plaitrex::DecideEncoding(start, choice).encoding.Name()
                  << '\n';
    }
}
