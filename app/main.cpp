// Plaitrex: composes the real desktop services with the window and starts.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "app/session_end.h"
#include "app/settings.h"
#include "app/startup.h"
#include "ui/main_window.h"
#include "ui/qt_platform.h"
#include "version.h"

namespace {

// Without a display Qt would abort with a message about platform plugins; say what is wrong.
bool DisplayAvailable() {
    return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") ||
           std::getenv("WAYLAND_DISPLAY");
}

// The command text is the program's own arguments exactly as typed: a path may hold words that
// Qt would otherwise take as its options ("-reverse", "-style x") and act on.
QString CommandText(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments.join(' ');
}

}  // namespace

int main(int argc, char** argv) {
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "plaitrex: no display to show the window on (DISPLAY and WAYLAND_DISPLAY "
                     "are unset); start it on a desktop, or under xvfb-run\n");
        return 1;
    }
    plaitrex::QtPlatform platform(CommandText(argc, argv));
    int qtArgc = 1;  // Qt sees the program's name only
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(plaitrex::version::ProductName);
    QApplication::setApplicationVersion(plaitrex::version::VersionText);

    plaitrex::QtFileDialog dialog;
    plaitrex::SettingsStore store;
    plaitrex::frmPlaitrex window(platform, dialog);
    dialog.SetOwner(&window);
    QObject::connect(&window, &plaitrex::frmPlaitrex::Unload,
                     [&] { plaitrex::Form_Unload(window, store); });
    plaitrex::Form_Load(window, platform, store);

    // From here on the window is in use, and the end of a session closes it as Exit does. A
    // command-line run never gets here: ended by a signal, it saves nothing.
    plaitrex::EndSignals endSignals;
    const auto endSession = [&] { plaitrex::EndSession(window); };
    QObject::connect(&endSignals, &plaitrex::EndSignals::Received, &window, endSession);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window, endSession);
    window.show();
    return QApplication::exec();
}
