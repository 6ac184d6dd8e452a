#include "ui/preview_list.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "ui/accessibility.h"

namespace plaitrex {

void PreviewModel::Show(int count, RowMaker maker, const QString& note) {
    beginResetModel();
    count_ = count;
    maker_ = std::move(maker);
    note_ = note;
    endResetModel();
}

int PreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_ + (note_.isEmpty() ? 0 : 1);
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const bool note = index.row() == count_;
    if (role == Qt::SizeHintRole && rowSize_.isValid()) return rowSize_;
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return note ? note_ : maker_(index.row());
}

// Every row is one line of the same font: the view need not measure rows it does not draw.
// Hundreds of thousands of rows are laid out a batch at a time, between the window's events:
// the rows shown first come at once, and the window is never held for all of them.
PreviewList::PreviewList(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
    setModel(&rows_);
}

void PreviewList::Show(int count, PreviewModel::RowMaker maker, const QString& note) {
    rows_.SetRowSize({});
    rows_.Show(count, std::move(maker), note);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QSize size;
    for (int row = 0; row < std::min(rows_.rowCount(), kMeasuredRows); ++row) {
        size = size.expandedTo(itemDelegate()->sizeHint(option, rows_.index(row, 0)));
    }
    rows_.SetRowSize(size.isEmpty() ? QSize() : size);
}

void PreviewList::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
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

RowNumbers::RowNumbers(QWidget* parent) : QLabel(parent) { HideFromScreenReaders(this); }

void RowNumbers::Follow(QListView* list) {
    list_ = list;
    placedWidth_ = width();
    gap_ = list->x() - (x() + width());
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    const auto refit = [this] {
        Fit();
        update();
    };
    connect(list->model(), &QAbstractItemModel::rowsInserted, this, refit);
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this, refit);
    connect(list->model(), &QAbstractItemModel::modelReset, this, refit);
}

void RowNumbers::Fit() {
    const QString last = QString::number(list_->model()->rowCount());
    const int wanted =
        std::max(placedWidth_, QFontMetrics(list_->font()).horizontalAdvance(last) + 1);
    if (wanted == width()) return;
    const int end = list_->geometry().right() + 1;
    resize(wanted, height());
    const int left = x() + wanted + gap_;
    list_->setGeometry(left, list_->y(), end - left, list_->height());
}

std::vector<std::pair<int, QRect>> RowNumbers::Shown() const {
    std::vector<std::pair<int, QRect>> shown;
    if (!list_) return shown;
    const QWidget* viewport = list_->viewport();
    // Where the viewport's rows lie in this column's coordinates.
    const QPoint offset = viewport->mapTo(parentWidget(), QPoint(0, 0)) - pos();
    const QModelIndex first = list_->indexAt(QPoint(1, 1));
    const QAbstractItemModel* rows = list_->model();
    for (int row = first.isValid() ? first.row() : 0; row < rows->rowCount(); ++row) {
        const QRect item = list_->visualRect(rows->index(row, 0));
        // past the viewport, or not laid out yet (a large list is laid out in batches)
        if (!item.isValid() || item.top() >= viewport->height()) break;
        if (item.bottom() < 0) continue;
        shown.emplace_back(row + 1, QRect(0, item.top() + offset.y(), width(), item.height()));
    }
    return shown;
}

void RowNumbers::paintEvent(QPaintEvent*) {
    const std::vector<std::pair<int, QRect>> shown = Shown();
    if (shown.empty()) return;
    QPainter painter(this);
    painter.setFont(list_->font());
    for (const auto& [number, place] : shown) {
        painter.drawText(place, Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
    }
}

}  // namespace plaitrex
