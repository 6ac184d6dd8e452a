// What a screen reader is told of the window beyond each control's own caption.
#pragma once

#include <QWidget>

namespace plaitrex {

// Leaves the widget out of what screen readers see: it is decoration (the row numbers beside a
// list), which read aloud would only be noise between the controls.
void HideFromScreenReaders(QWidget* widget);

}  // namespace plaitrex
