#include "app/command_line.h"

#include <glob.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>

#include "app/guard.h"
#include "engine/join.h"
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

// The boxes of a run without a window, each that tells of a failure also written to stderr,
// on one line, so that a terminal or a script sees what happened.
class FailuresOnStderr final : public Platform {
public:
    explicit FailuresOnStderr(Platform& platform) : platform_(platform) {}

    int ShowMessage(const QString& text, int style, const QString& title = {}) override {
        if (style != kStyleOk) {
            QString line = text;
            line.replace("\r\n", " ").replace('\n', ' ');
            while (line.endsWith(' ')) line.chop(1);
            const QString shown = title.isEmpty() ? QString(version::ProductName) : title;
            std::fprintf(stderr, "plaitrex: %s: %s\n", shown.toLocal8Bit().constData(),
                         line.toLocal8Bit().constData());
            std::fflush(stderr);
        }
        return platform_.ShowMessage(text, style, title);
    }
    std::optional<QString> AskText(const QString& title, const QString& label,
                                   const QString& text) override {
        return platform_.AskText(title, label, text);
    }
    bool OpenDocument(const QString& path) override { return platform_.OpenDocument(path); }
    [[noreturn]] void ExitProcess(int code) override {
        platform_.ExitProcess(code);
        std::abort();  // never reached: the compiler cannot see that a virtual call never returns
    }
    QString CommandText() override { return platform_.CommandText(); }
    QString ProgramFolder() override { return platform_.ProgramFolder(); }
    QString DocumentsFolder() override { return platform_.DocumentsFolder(); }

private:
    Platform& platform_;
};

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

void Join(frmPlaitrex& window, Platform& platform, const QString& input) {
    try {
        const JoinOptions options = window.ReadJoinOptions();
        window.CheckOutputFile(options);
        // The process ends with the join: its translation is not kept.
        try {
            RunJoin(*window.InputText, window.InputLength, options, window.TotalLinesOut, {},
                    window.InputEncoding);
        } catch (const std::bad_alloc&) {  // the join's own is worded already
            throw NotEnoughMemory("translate", input.toStdString());
        }
    } catch (const std::exception& failure) {
        ShowJoinError(platform, failure, window.OutputPath());
        platform.ExitProcess(kExitFailed);
    }
    platform.ExitProcess(kExitMerged);
}

}  // namespace

void CommandLineRun(frmPlaitrex& window, Platform& boxes, const QString& commandText,
                    const QString& startFolder) {
    FailuresOnStderr platform(boxes);
    const qsizetype space = commandText.indexOf(' ');
    // A count means every N lines for this run; without one, the way remembered stands.
    Guarded([&] {
        if (space < 0) Fail("no count before the path");
        window.txtMultiLines->setText(commandText.left(space));
        window.SetRecords(RecordRule::Lines, window.RecordStart());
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
    const QString input = foundName.isEmpty() ? path : folder + "/" + foundName;
    Load(window, platform, input);
    // The corrections a load in the window makes, after the output path was proposed.
    Guarded([&] {
        if (window.FieldNumber(window.txtMultiLines) < 1) window.txtMultiLines->setText("1");
    });
    Guarded([&] {
        if (window.FieldNumber(window.txtMinWidth) < 1) window.txtMinWidth->setText("1");
    });
    Join(window, platform, input);
}

}  // namespace plaitrex
