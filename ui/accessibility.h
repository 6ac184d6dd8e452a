// What a screen reader is told of the window beyond each control's own caption.
#pragma once

#include <QWidget>

namespace plaitrex {

// Leaves the widget out of what screen readers see: it is decoration (the row numbers beside a
// list), which read aloud would only be noise between the controls.
void HideFromScreenReaders(QWidget* widget);

// Tells the widget to screen readers as a notification, named by its accessible name: shown
// anew, it is spoken (Qt's bridge reports its showing, which Orca speaks for a notification, not
// for an alert).
void TellAsNotification(QWidget* label);

}  // namespace plaitrex
