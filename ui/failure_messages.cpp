#include "ui/failure_messages.h"

#include <QFileInfo>
#include <system_error>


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

// The description, the output path, and what became of the file when anything is said of it.
QString FailureWithOutput(const std::exception& failure, const QString& path) {
    QString text = Description(failure) + "\r\n" + path;
    if (const auto* output = dynamic_cast<const OutputUndone*>(&failure);
        output && !output->Undone().empty()) {
        text += "\r\n(" + QString::fromStdString(output->Undone()) + ")";
    }
    return text;
}

}  // namespace

void ShowOutputError(Platform& platform, const std::exception& failure, const QString& path) {
    platform.ShowMessage(FailureWithOutput(failure, path), kStyleWarning, "Output Error");
}

void ShowRecordsError(Platform& platform, const std::exception& failure, const QString& path) {
    platform.ShowMessage(FailureWithOutput(failure, path), kStyleWarning, "Records Error");
}

NotEnoughMemory NoMemoryToTranslate(const QString& input, const QString& output) {
    return NotEnoughMemory("translate", input.toStdString(),
                           QFileInfo::exists(output) ? "the file was left as it was"
                                                     : "no file was made");
}

}  // namespace plaitrex
