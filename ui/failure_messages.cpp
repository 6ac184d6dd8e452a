/*
 * Builds the texts of three message boxes, for a failed input, an input without data and a failed
 * join, and hands each to the Platform. Both failure boxes take their wording from WordFailure.
 */
#include "ui/failure_messages.h"

#include <QFile>
#include <string>

#include "engine/failure_words.h"

namespace plaitrex {

void ShowInputError(Platform& platform, const std::exception& failure, const QString& path) {
    const std::string reason = WordFailure(failure, {}, std::nullopt, {}).reason;
    platform.ShowMessage(QString::fromStdString(reason) + "\r\nError Inputting " + path + "\r\n",
                         kStyleWarning, "Input Error");
}

void ShowNoData(Platform& platform, const QString& path) {
    platform.ShowMessage(path + " input file has no data", kStyleOk);
}

void ShowJoinError(Platform& platform, const std::exception& failure, const QString& path) {
    // The path goes in twice: as the file system's bytes, and as UTF-8 text.
    const FailureWords words =
        WordFailure(failure, {}, QFile::encodeName(path).toStdString(), path.toStdString());
    QString text = QString::fromStdString(words.reason) + "\r\n" + path;
    // An empty ending adds no empty brackets.
    if (!words.ending.empty()) text += "\r\n(" + QString::fromStdString(words.ending) + ")";
    platform.ShowMessage(text, kStyleWarning, QString::fromStdString(words.title));
}

}  // namespace plaitrex
