// Plaitrex: composes the real desktop services with the window and starts.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

int main(int argc, char** argv) {
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "plaitrex: no display to show the window on (DISPLAY and WAYLAND_DISPLAY "
                     "are unset); start it on a desktop, or under xvfb-run\n");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(plaitrex::version::ProductName);
    QApplication::setApplicationVersion(plaitrex::version::VersionText);

    plaitrex::QtPlatform platform;
    plaitrex::QtFileDialog dialog;
    plaitrex::SettingsStore store;
    plaitrex::frmPlaitrex window(platform, dialog);
    dialog.SetOwner(&window);
    QObject::connect(&window, &plaitrex::frmPlaitrex::Unload,
                     [&] { plaitrex::Form_Unload(window, store); });
    plaitrex::Form_Load(window, platform, store);
    window.show();
    return QApplication::exec();
}
