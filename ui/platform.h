// What the program needs from the desktop and the process, behind interfaces, so that every
// behaviour can be driven without a person: the real ones use Qt, tests script them.
#pragma once

#include <QString>
#include <optional>

namespace plaitrex {

// Message box styles, as callers pass them, and the answers a box gives.
constexpr int kStyleOk = 0;
constexpr int kStyleOkCancel = 1;
constexpr int kStyleWarning = 48;  // OK, with the exclamation icon
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;

// Exit codes of a run that ends the process.
constexpr int kExitMerged = 0;     // merged, or the file held no data
constexpr int kExitFailed = 1;     // the input could not be read or the output not written
constexpr int kExitCancelled = 2;  // the command line was rejected and the user chose Cancel

class Platform {
public:
    virtual ~Platform() = default;

    // A modal box; CR LF and a lone CR in text each start a new line. Without a title the box
    // is titled with the product name. Returns kAnswerOk, or kAnswerCancel (also for Escape
    // and the close box on a box with Cancel).
    virtual int ShowMessage(const QString& text, int style, const QString& title = {}) = 0;

    // A small modal box that asks for a line of text, showing text to start from; the text
    // given on OK, nothing on Cancel (Escape, the close box).
    virtual std::optional<QString> AskText(const QString& title, const QString& label,
                                           const QString& text) = 0;

    // Opens a document with the desktop's default application; false when there is none, or
    // it could not be started.
    virtual bool OpenDocument(const QString& path) = 0;

    // Ends the process at once with the code: nothing further runs and nothing is saved.
    [[noreturn]] virtual void ExitProcess(int code) = 0;

    // The program's arguments joined with single spaces; empty when there are none.
    virtual QString CommandText() = 0;

    // The folder that holds the program file.
    virtual QString ProgramFolder() = 0;

    // The user's documents folder, created when missing; "My Documents" when there is none.
    virtual QString DocumentsFolder() = 0;
};

// Thrown by FileDialog::ShowOpen when the user cancels and CancelError is set.
struct DialogCancelled {};

// The one file dialog. Its settings carry over from one use to the next.
class FileDialog {
public:
    static constexpr int kFileMustExist = 4096;
    static constexpr int kHideReadOnly = 4;

    virtual ~FileDialog() = default;

    // On a confirmed choice sets FileName and makes the chosen file's folder the current
    // folder; on a cancel throws DialogCancelled when CancelError is set, else returns.
    virtual void ShowOpen() = 0;

    QString FileName;
    QString Filter;
    QString InitDir;
    int Flags = 0;
    bool CancelError = false;
};

}  // namespace plaitrex
