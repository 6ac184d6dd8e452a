// Writes the program's icon at one size as a PNG file, for the desktop's icon theme.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "ui/program_icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon SIZE PATH\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return plaitrex::ProgramIcon(std::atoi(argv[1])).save(argv[2], "PNG") ? 0 : 1;
}
