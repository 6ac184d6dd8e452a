// The engine's whole road on one file, as a join with translation runs it: load, translate to
// spaces, merge every 2 lines with a space between them, write. For timing from outside.
#include <cstdio>
#include <exception>
#include <string>

#include "engine/input_text.h"
#include "engine/join.h"
#include "engine/translate.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: join_road INPUT OUTPUT\n");
        return 2;
    }
    try {
        std::string inputText;
        std::int64_t inputLength = 0;
        plaitrex::LoadInputText(argv[1], inputText, inputLength);
        plaitrex::JoinOptions options;
        options.MultiLines = 2;
        options.SpacePad = true;
        options.TranTo = true;
        options.TranSpace = true;
        options.OutputFileName = argv[2];
        std::int64_t totalLinesOut = 0;
        plaitrex::RunJoin(inputText, inputLength, options, totalLinesOut);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "join_road: %s\n", e.what());
        return 1;
    }
    return 0;
}
