// The real desktop and process behind the Platform and FileDialog interfaces.
#pragma once

#include <QWidget>

#include "ui/platform.h"

namespace plaitrex {

class QtPlatform : public Platform {
public:
    int ShowMessage(const QString& text, int style, const QString& title = {}) override;
    void OpenDocument(const QString& path) override;
    [[noreturn]] void ExitProcess(int code) override;
    QString CommandText() override;
    QString ProgramFolder() override;
    QString DocumentsFolder() override;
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
