// Help and About: the help page beside the program, and the version box.
#include <QFileInfo>

#include "ui/main_window.h"
#include "version.h"

namespace plaitrex {

// The page stands beside the program; an installed program, whose folder holds programs
// only, finds it in its share folder.
void frmPlaitrex::mnuHelpHowToUse_Click() {
    const QString name = QString(version::ProductName) + "Help.htm";
    const QString beside = platform_.ProgramFolder() + "/" + name;
    const QString installed = platform_.ProgramFolder() + "/../share/plaitrex/" + name;
    const bool useInstalled = !QFileInfo::exists(beside) && QFileInfo::exists(installed);
    const QString page = useInstalled ? QFileInfo(installed).canonicalFilePath() : beside;
    // A page that is missing or unreadable, or no program to show it, is said, not passed over.
    if (!QFileInfo(page).isReadable() || !platform_.OpenDocument(page)) {
        platform_.ShowMessage("The help page cannot be opened:\r\n" + page, kStyleWarning);
    }
}

void frmPlaitrex::mnuHelpAbout_Click() {
    const QString text = QString("%1 Ver %2.%3  Build(%4)\r%5  %6\r\r")
                             .arg(version::ProductName)
                             .arg(version::Major)
                             .arg(version::Minor)
                             .arg(version::Revision)
                             .arg(version::Trademark, version::Comment) +
                         "This program is free and comes \r"
                         "without any warranty, to the extent \r"
                         "permitted by law: you use it at your \r"
                         "own risk, and its authors accept no \r"
                         "liability for any loss it may cause.";
    platform_.ShowMessage(text, kStyleOk, QString("About ") + version::ProductName);
}

}  // namespace plaitrex
