// The boxes that report a file that could not be read or written, or that held nothing.
#pragma once

#include <QString>
#include <exception>

#include "engine/run_control.h"
#include "ui/platform.h"

namespace plaitrex {

// The system's own words for a file failure ("No such file or directory"), the message of any
// other failure.
QString Description(const std::exception& failure);

// "Input Error": the description, then "Error Inputting " and the path.
void ShowInputError(Platform& platform, const std::exception& failure, const QString& path);

// The path, then " input file has no data".
void ShowNoData(Platform& platform, const QString& path);

// "Output Error": the description, then the output path, then what became of the file, when
// anything is to be said of it.
void ShowOutputError(Platform& platform, const std::exception& failure, const QString& path);

// "Records Error": why a line could not be matched or held, naming it, then the output path
// and what became of the file, as in an Output Error.
void ShowRecordsError(Platform& platform, const std::exception& failure, const QString& path);

}  // namespace plaitrex
