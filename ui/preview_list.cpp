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
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

}  // namespace plaitrex
