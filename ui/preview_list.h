// A preview list: one of the window's two lists of text, which shows when it has the focus.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QRect>
#include <utility>
#include <vector>

namespace plaitrex {

class PreviewList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

protected:
    // An empty list has no current row to show the focus on: it draws the style's focus frame.
    void paintEvent(QPaintEvent* event) override;
};

// The numbers of the rows a preview list shows, each beside its row, moving with the list as it
// scrolls. A number wider than the column is drawn smaller. Kept from screen readers, which
// read the rows themselves.
class RowNumbers : public QLabel {
    Q_OBJECT
public:
    explicit RowNumbers(QWidget* parent);
    // From now on, the numbers of list, which shares the column's parent.
    void Follow(QListWidget* list);
    // What is drawn: each number shown and its place, in the column's coordinates.
    std::vector<std::pair<int, QRect>> Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QListWidget* list_ = nullptr;
};

}  // namespace plaitrex
