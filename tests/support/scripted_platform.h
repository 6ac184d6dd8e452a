// Platform and file dialog stand-ins that record what the program asks of them and answer as
// a test has scripted.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <deque>
#include <optional>
#include <ostream>
#include <vector>

#include "ui/platform.h"

// A QString as a failed expectation shows it: its text, not its 16-bit units one by one.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace plaitrex::test {

// Thrown in place of ending the process, so that nothing after it runs.
struct ProcessEnded {
    int code;
};

struct ShownMessage {
    QString text;
    int style;
    QString title;
    bool busyPointer = false;  // shown with the hourglass still up
};

class ScriptedPlatform : public Platform {
public:
    int ShowMessage(const QString& text, int style, const QString& title = {}) override {
        messages.push_back({text, style, title, QApplication::overrideCursor() != nullptr});
        if (style != kStyleOkCancel || answers.empty()) return kAnswerOk;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> AskText(const QString& title, const QString& label,
                                   const QString& text) override {
        asked.push_back({text, 0, title + "|" + label});
        if (textAnswers.empty()) return std::nullopt;
        const std::optional<QString> answer = textAnswers.front();
        textAnswers.pop_front();
        return answer;
    }
    bool OpenDocument(const QString& path) override {
        opened.push_back(path);
        return openSucceeds;
    }
    [[noreturn]] void ExitProcess(int code) override { throw ProcessEnded{code}; }
    QString CommandText() override { return commandText; }
    QString ProgramFolder() override { return programFolder; }
    QString DocumentsFolder() override { return documentsFolder; }

    std::deque<int> answers;  // for the next boxes with Cancel; OK when none is left
    std::vector<ShownMessage> messages;
    std::vector<QString> opened;
    std::vector<ShownMessage> asked;  // text: what the box started from; title: title|label
    std::deque<std::optional<QString>> textAnswers;
    bool openSucceeds = true;
    QString commandText;
    QString programFolder = "/opt/plaitrex";
    QString documentsFolder = "My Documents";
};

// Each ShowOpen takes the next scripted choice: a path, or nothing for a cancel.
class ScriptedFileDialog : public FileDialog {
public:
    void ShowOpen() override {
        shownWith.push_back({FileName, Filter, InitDir, Flags, CancelError});
        std::optional<QString> choice;
        if (!choices.empty()) {
            choice = choices.front();
            choices.pop_front();
        }
        if (!choice) {
            if (CancelError) throw DialogCancelled{};
            return;
        }
        FileName = *choice;
        QDir::setCurrent(QFileInfo(FileName).absolutePath());
    }

    struct Settings {
        QString fileName, filter, initDir;
        int flags;
        bool cancelError;
    };
    std::deque<std::optional<QString>> choices;
    std::vector<Settings> shownWith;
};

}  // namespace plaitrex::test
