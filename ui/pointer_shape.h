// The mouse pointer over the whole program while a long step runs.
#pragma once

#include <QApplication>

namespace plaitrex {

// Shows the shape for as long as it lives, however the step ends, or until Restore: a message
// box shown during the step gets the ordinary pointer.
class PointerShape {
public:
    explicit PointerShape(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~PointerShape() { Restore(); }
    PointerShape(const PointerShape&) = delete;
    PointerShape& operator=(const PointerShape&) = delete;

    void Restore() {
        if (shown_) QApplication::restoreOverrideCursor();
        shown_ = false;
    }

private:
    bool shown_ = true;
};

}  // namespace plaitrex
