#include "app/startup.h"

#include <QDir>
#include <functional>
#include <stdexcept>

#include "app/settings.h"
#include "version.h"

namespace plaitrex {
namespace {

constexpr const char* kFallbackFolder = "/";

// A step that fails is abandoned; the current folder becomes the fallback and the startup
// goes on with its next step.
void Guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception&) {
        QDir::setCurrent(kFallbackFolder);
    }
}

void ChangeFolder(const QString& folder) {
    if (!QDir::setCurrent(folder)) throw std::runtime_error("cannot enter " + folder.toStdString());
}

}  // namespace

void Form_Load(frmPlaitrex& window, Platform& platform, SettingsStore& store) {
    const QString documentsFolder = platform.DocumentsFolder();
    const QString application = version::ProductName;
    ReadSettings(window, store, application);

    Guarded([&] {
        window.setWindowTitle(ReadRememberedFolder(store, application, documentsFolder));
    });
    Guarded([&] { ChangeFolder(window.windowTitle()); });
    window.dlgWinDialog.InitDir = QDir::currentPath();
    window.txtOutputFileName->setText("OutputFileName");
    window.txtMinWidth->setVisible(window.chkMinWidth->Value() != 0);
    window.lblTotalLinesOut->setVisible(window.chkAppendFile->Value() != 0);
    window.txtTotalLinesOut->setVisible(window.chkAppendFile->Value() != 0);
    window.TotalLinesOut = 0;
    window.chkTranTo_Click();
    window.InputLength = 0;
    window.lstInputText->clear();
    window.lstOutputText->clear();
    window.cmdStartPlaitrex->setEnabled(false);
    window.PreviewBusy = false;
    window.pbTranSpace->hide();
    window.setWindowTitle(application + " - " + QDir::currentPath());
    window.Form_Resize();
}

}  // namespace plaitrex
