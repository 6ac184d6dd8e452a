// Plaitrex: composes the real desktop services with the window and starts.
#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/session_end.h"
#include "app/settings.h"
#include "app/startup.h"
#include "engine/end_signals.h"
#include "ui/main_window.h"
#include "ui/qt_platform.h"
#include "version.h"

namespace {

constexpr const char* kUsage =
    "Usage: plaitrex [--open [FILE]]\n"
    "       plaitrex COUNT PATH\n"
    "       plaitrex --help | --version\n"
    "\n"
    "Without arguments, or with --open, shows the Plaitrex window; --open FILE loads\n"
    "FILE into it as the input dialog does.\n"
    "\n"
    "COUNT PATH merges every COUNT lines of the file PATH (* and ? may stand in its\n"
    "name) with the options the window remembers, into PATH with Merge and COUNT put\n"
    "before the last \".\" of its name (list.txt -> listMerge3.txt), shows what it\n"
    "found in a message box and ends without showing the window.\n"
    "\n"
    "Exit status of COUNT PATH: 0 when merged (or the file held no data), 1 when the\n"
    "file could not be read or the output not written, 2 when the command line was\n"
    "rejected and Cancel chosen.\n"
    "\n"
    "See plaitrex(1), and plaitrex-join(1) for scripts and pipelines.\n";

// Without a display Qt would abort with a message about platform plugins; say what is wrong.
bool DisplayAvailable() {
    return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") ||
           std::getenv("WAYLAND_DISPLAY");
}

// The command text is the program's own arguments exactly as typed: a path may hold words that
// Qt would otherwise take as its options ("-reverse", "-style x") and act on.
QString CommandText(int argc, char** argv, int first = 1) {
    QStringList arguments;
    for (int i = first; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments.join(' ');
}

bool FirstArgumentIs(int argc, char** argv, const char* option) {
    return argc > 1 && std::strcmp(argv[1], option) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (FirstArgumentIs(argc, argv, "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (FirstArgumentIs(argc, argv, "--version")) {
        std::printf("plaitrex %s\n", plaitrex::version::VersionText);
        return 0;
    }
    // --open starts the window as a start without arguments does, then loads the file, named
    // as the user typed it: taken in this folder, before the startup enters the remembered one.
    const bool open = FirstArgumentIs(argc, argv, "--open");
    std::optional<QString> openFile;
    if (open && argc > 2) openFile = QFileInfo(CommandText(argc, argv, 2)).absoluteFilePath();
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "plaitrex: no display to show the window on (DISPLAY and WAYLAND_DISPLAY "
                     "are unset); start it on a desktop, or under xvfb-run\n");
        return 1;
    }
    // A reader of the output that has gone (a FIFO, a terminal) makes a write fail with "Broken
    // pipe", reported as any failed write; it does not end the program with the window's work.
    std::signal(SIGPIPE, SIG_IGN);
    plaitrex::QtPlatform platform(open ? QString() : CommandText(argc, argv));
    int qtArgc = 1;  // Qt sees the program's name only
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(plaitrex::version::ProductName);
    QApplication::setApplicationVersion(plaitrex::version::VersionText);

    plaitrex::QtFileDialog dialog;
    plaitrex::SettingsStore store;
    plaitrex::frmPlaitrex window(platform, dialog);
    // A run that a signal ends leaves its output as it was, with no temporary file (SIGTERM
    // and SIGHUP close the window in order, once it is shown).
    plaitrex::UndoOutputsOnEndSignals(true);
    dialog.SetOwner(&window);
    platform.SetOwner(&window);
    QObject::connect(&window, &plaitrex::frmPlaitrex::Unload,
                     [&] { plaitrex::Form_Unload(window, store, platform); });
    plaitrex::Form_Load(window, platform, store);

    // From here on the window is in use, and the end of a session closes it as Exit does. A
    // command-line run never gets here: ended by a signal, it saves nothing.
    plaitrex::EndSignals endSignals;
    plaitrex::EndSessionWhenAsked(window, endSignals);
    window.show();
    if (openFile) {
        QMetaObject::invokeMethod(
            &window, [&] { window.OpenInputFile(*openFile); }, Qt::QueuedConnection);
    }
    const int code = QApplication::exec();
    // The window is gone; a cancelled join held in a write still puts its output back first.
    plaitrex::RunController::WaitForRunsLetGo();
    return code;
}
