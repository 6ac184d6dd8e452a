#include "app/command_line.h"

#include <glob.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "app/guard.h"
#include "engine/join.h"
#include "engine/translate.h"
#include "ui/failure_messages.h"
#include "version.h"

namespace plaitrex {
namespace {

// The path as a pattern in which only * and ? are wildcards: [, ] and \ stand for themselves.
QByteArray GlobPattern(const QString& path) {
    QByteArray pattern;
    for (const char c : QFile::encodeName(path)) {
        if (c == '[' || c == ']' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// The name of the first regular, visible file that matches the path (wildcards allowed in
// it); empty when there is none.
QString FirstMatchingFile(const QString& path) {
    glob_t matches{};
    QString name;
    if (::glob(GlobPattern(path).constData(), 0, nullptr, &matches) == 0) {
        for (std::size_t i = 0; i < matches.gl_pathc && name.isEmpty(); ++i) {
            const QFileInfo match(QFile::decodeName(matches.gl_pathv[i]));
            if (match.isFile() && !match.fileName().startsWith('.')) name = match.fileName();
        }
    }
    ::globfree(&matches);
    return name;
}

[[noreturn]] void Fail(const char* why) { throw std::runtime_error(why); }

void Reject(Platform& platform, const QString& path) {
    const QString text = path +
                         "\r\n\r\nNote: Command line: Multi-Lines  space  filename with full "
                         "path.\r\n\r\nOK to first go to interactive mode, Cancel to quit back "
                         "to the command line\r\n";
    const QString title = QString(version::ProductName) + " Command line file does not exist";
    if (platform.ShowMessage(text, kStyleOkCancel, title) == kAnswerCancel) {
        platform.ExitProcess(kExitCancelled);
    }
}

// Loads the file and proposes the output path; the process ends when either fails, or when
// the file holds nothing to merge.
void Load(frmPlaitrex& window, Platform& platform, const QString& path) {
    try {
        if (!window.LoadInput(path)) {
            ShowNoData(platform, path);
            platform.ExitProcess(kExitMerged);
        }
        window.ProposeOutputFileName(path);
    } catch (const std::exception& failure) {
        ShowInputError(platform, failure, path);
        platform.ExitProcess(kExitFailed);
    }
}

void Join(frmPlaitrex& window, Platform& platform) {
    try {
        const JoinOptions options = window.ReadJoinOptions();
        window.CheckOutputIsNotInput(options);
        if (options.TranTo) {
            TranslateNonPrinting(window.InputText, window.InputLength, FillChar(options));
        }
        RunJoin(window.InputText, window.InputLength, options, window.TotalLinesOut);
    } catch (const std::exception& failure) {
        ShowOutputError(platform, failure, window.txtOutputFileName->text());
        platform.ExitProcess(kExitFailed);
    }
    platform.ExitProcess(kExitMerged);
}

}  // namespace

void CommandLineRun(frmPlaitrex& window, Platform& platform, const QString& commandText,
                    const QString& startFolder) {
    const qsizetype space = commandText.indexOf(' ');
    Guarded([&] {
        if (space < 0) Fail("no count before the path");
        window.txtMultiLines->setText(commandText.left(space));
    });
    // A relative path means the folder the user typed it in, not the remembered one.
    const QString typed = space < 0 ? commandText : commandText.mid(space + 1);
    const QString path = QDir::isRelativePath(typed) ? startFolder + "/" + typed : typed;
    QString foundName;
    Guarded([&] { foundName = FirstMatchingFile(path); });
    QString folder;
    Guarded([&] {
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0) Fail("no folder in the path");
        folder = path.left(slash);
    });
    const QString count = window.txtMultiLines->text();
    platform.ShowMessage(count + foundName + "\r\n" + folder, kStyleOk);
    if (LeadingNumber(count.toStdString()) < 2 && foundName.isEmpty()) {
        Reject(platform, path);
        return;
    }
    Guarded([&] { ChangeFolder(folder); });
    // The file the box named is the one merged; with no match, the path as typed fails the load.
    Load(window, platform, foundName.isEmpty() ? path : folder + "/" + foundName);
    // The corrections a load in the window makes, after the output path was proposed.
    Guarded([&] {
        if (window.FieldNumber(window.txtMultiLines) < 1) window.txtMultiLines->setText("1");
    });
    Guarded([&] {
        if (window.FieldNumber(window.txtMinWidth) < 1) window.txtMinWidth->setText("1");
    });
    Join(window, platform);
}

}  // namespace plaitrex
