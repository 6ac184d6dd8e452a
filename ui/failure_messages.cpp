#include "ui/failure_messages.h"

#include <QFile>
#include <system_error>

#include "engine/output_target.h"

namespace plaitrex {

QString Description(const std::exception& failure) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
        return QString::fromStdString(system->code().message());
    }
    return QString::fromStdString(failure.what());
}

void ShowInputError(Platform& platform, const std::exception& failure, const QString& path) {
    platform.ShowMessage(Description(failure) + "\r\nError Inputting " + path + "\r\n",
                         kStyleWarning, "Input Error");
}

void ShowNoData(Platform& platform, const QString& path) {
    platform.ShowMessage(path + " input file has no data", kStyleOk);
}

namespace {

// The description, the output path, and what became of the file.
QString FailureWithOutput(const std::exception& failure, const QString& path) {
    QString text = Description(failure) + "\r\n" + path;
    const std::string undone =
        WhatBecameOfTheOutput(failure, QFile::encodeName(path).toStdString());
    if (!undone.empty()) text += "\r\n(" + QString::fromStdString(undone) + ")";
    return text;
}

}  // namespace

void ShowOutputError(Platform& platform, const std::exception& failure, const QString& path) {
    platform.ShowMessage(FailureWithOutput(failure, path), kStyleWarning, "Output Error");
}

void ShowRecordsError(Platform& platform, const std::exception& failure, const QString& path) {
    platform.ShowMessage(FailureWithOutput(failure, path), kStyleWarning, "Records Error");
}

}  // namespace plaitrex
