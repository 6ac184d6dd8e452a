// The mouse pointer over the whole program while a long step runs.
#pragma once

#include <QApplication>

namespace plaitrex {

// Shows the shape for as long as it lives, however the step ends.
class PointerShape {
  public:
    explicit PointerShape(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~PointerShape() { QApplication::restoreOverrideCursor(); }
    PointerShape(const PointerShape&) = delete;
    PointerShape& operator=(const PointerShape&) = delete;
};

}  // namespace plaitrex
