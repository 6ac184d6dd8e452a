// The failure handling of the startup and the command-line run: a step that fails is
// abandoned, the current folder becomes the root, and the next step runs.
#pragma once

#include <QDir>
#include <QString>
#include <exception>
#include <stdexcept>

namespace plaitrex {

template <typename Step>
void Guarded(Step step) {
    try {
        step();
    } catch (const std::exception&) {
        QDir::setCurrent("/");
    }
}

// Changes the current folder, failing the step when the folder cannot be entered.
inline void ChangeFolder(const QString& folder) {
    if (!QDir::setCurrent(folder)) throw std::runtime_error("cannot enter " + folder.toStdString());
}

}  // namespace plaitrex
