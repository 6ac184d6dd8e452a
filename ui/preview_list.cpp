#include "ui/preview_list.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace plaitrex {

void PreviewList::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    if (!hasFocus() || count() > 0) return;
    QPainter painter(viewport());
    QStyleOptionFocusRect frame;
    frame.initFrom(viewport());
    frame.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    frame.backgroundColor = viewport()->palette().color(QPalette::Base);
    // Styles draw the frame only after a key moved the focus; here it shows however it came.
    frame.state |= QStyle::State_KeyboardFocusChange;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

}  // namespace plaitrex
