// What the program remembers per user: the window's placement, the join options and the
// current folder, and the shutdown that saves them.
#pragma once

#include <QString>

#include "app/settings_store.h"
#include "ui/main_window.h"
#include "ui/platform.h"

namespace plaitrex {

inline constexpr const char* kSettingsSection = "Settings";

// Puts the stored placement and options into the window; the controls' own handlers run as
// for a user's change. A stored value that does not convert gives that key's default, and a
// placement off every screen is moved back onto the primary one.
void ReadSettings(frmPlaitrex& window, SettingsStore& store, const QString& application);

// The folder to start in: the stored "Path", or the documents folder when there is none.
QString ReadRememberedFolder(SettingsStore& store, const QString& application,
                             const QString& documentsFolder);

// The window's Unload handler: saves the placement (not for a minimized window), the current
// folder and the options. A store that cannot be written is reported in a box (and a line on
// standard error), with the reason; the program still ends.
void Form_Unload(frmPlaitrex& window, SettingsStore& store, Platform& platform);

}  // namespace plaitrex
