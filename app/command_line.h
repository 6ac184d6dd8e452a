// Merging a file named on the command line, without showing the window.
#pragma once

#include <QString>

#include "ui/main_window.h"
#include "ui/platform.h"

namespace plaitrex {

// Runs the command text "COUNT PATH": shows the count and the file found, merges that file
// into the proposed output path beside it with the options the window holds, and ends the
// process. A relative PATH is taken in startFolder. A count below 2 with no matching file is
// rejected: Cancel ends the process, OK returns, with the count in the window, for
// interactive use. Each box that tells of a failure is also written to stderr, as
// "plaitrex: TITLE: TEXT" on one line.
void CommandLineRun(frmPlaitrex& window, Platform& platform, const QString& commandText,
                    const QString& startFolder);

}  // namespace plaitrex
