// The boxes that report a file that could not be read or written, or that held nothing.
#pragma once

#include <QString>
#include <exception>

#include "engine/run_control.h"
#include "ui/platform.h"

namespace plaitrex {

// "Input Error": the description, then "Error Inputting " and the path.
void ShowInputError(Platform& platform, const std::exception& failure, const QString& path);

// The path, then " input file has no data".
void ShowNoData(Platform& platform, const QString& path);

// A join's failure, or its output's refusal before it ran: "Output Error" (or "Records Error"
// for what a line caused), the reason, then the output path, then what became of the file when
// anything is to be said of it.
void ShowJoinError(Platform& platform, const std::exception& failure, const QString& path);

}  // namespace plaitrex
