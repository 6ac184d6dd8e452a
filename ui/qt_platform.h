// The real desktop and process behind the Platform and FileDialog interfaces.
#pragma once

#include <QWidget>

#include "ui/platform.h"

namespace plaitrex {

class QtPlatform : public Platform {
public:
    explicit QtPlatform(QString commandText) : commandText_(std::move(commandText)) {}

    // Boxes stand centred on the owner, also while it is not shown (before the window shows, and
    // in a command-line run): without one, the desktop puts a box wherever it likes.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    int ShowMessage(const QString& text, int style, const QString& title = {}) override;
    std::optional<QString> AskText(const QString& title, const QString& label,
                                   const QString& text) override;
    bool OpenDocument(const QString& path) override;
    [[noreturn]] void ExitProcess(int code) override;
    QString CommandText() override;
    QString ProgramFolder() override;
    QString DocumentsFolder() override;

private:
    QString commandText_;
    QWidget* owner_ = nullptr;
};

class QtFileDialog : public FileDialog {
public:
    // Boxes are modal over the owner once it is shown.
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void ShowOpen() override;

private:
    QWidget* owner_ = nullptr;
};

}  // namespace plaitrex
