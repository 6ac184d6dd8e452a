// A preview list: one of the window's two lists of text, which shows when it has the focus.
#pragma once

#include <QListWidget>

namespace plaitrex {

class PreviewList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

protected:
    // An empty list has no current row to show the focus on: it draws the style's focus frame.
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace plaitrex
