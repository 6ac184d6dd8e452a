// What happens when the program starts, before its window is shown.
#pragma once

#include "app/settings_store.h"
#include "ui/main_window.h"
#include "ui/platform.h"

namespace plaitrex {

// The window's Load handler: restores the placement, the options and the remembered folder
// (falling back to "/" when it cannot be entered), puts the fields into their starting state
// and sizes the window. With a command text it then runs the command line, which ends the
// process unless the user chooses to go on in the window.
void Form_Load(frmPlaitrex& window, Platform& platform, SettingsStore& store);

}  // namespace plaitrex
