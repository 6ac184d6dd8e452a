/*
 * Numbers a check box's states 0 to 2, and paints label text shortened to fit.
 */
#include "ui/controls.h"

#include <QPainter>
#include <QStyle>

namespace plaitrex {

// A click turns 2 into 1, then alternates 0 and 1, so clicking never brings back the partial
// state.
void CheckBox::nextCheckState() { SetValue(Value() == 1 ? 0 : 1); }

int CheckBox::Value() const {
    switch (checkState()) {
        case Qt::Unchecked:
            return 0;
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
    }
    return 0;
}

// Cuts out the middle, keeping both ends; text() stays whole.
QString PathLabel::Shown() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void PathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), Shown(), foregroundRole());
}

// Any value but 1 or 2 unchecks the box.
void CheckBox::SetValue(int value) {
    setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

}  // namespace plaitrex
