/*
 * Brings the window from construction to its starting state: stored settings first, then the
 * remembered folder, then the fields that depend on them. A command line, if there is one, runs
 * last, on a window that is fully set up.
 */
#include "app/startup.h"

#include <QDir>

#include "app/command_line.h"
#include "app/guard.h"
#include "app/settings.h"
#include "version.h"

namespace plaitrex {

void Form_Load(frmPlaitrex& window, Platform& platform, SettingsStore& store) {
    // Taken before the remembered folder is entered below, because a relative path on the command
    // line is resolved against it.
    const QString startFolder = QDir::currentPath();
    const QString documentsFolder = platform.DocumentsFolder();
    const QString application = version::ProductName;
    ReadSettings(window, store, application);

    Guarded(
        [&] { window.setWindowTitle(ReadRememberedFolder(store, application, documentsFolder)); });
    // The title carries the folder from the step above to this one, until the real title replaces
    // it.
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
    const QString commandText = platform.CommandText();
    if (!commandText.isEmpty()) CommandLineRun(window, platform, commandText, startFolder);
}

}  // namespace plaitrex
