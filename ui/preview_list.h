// A preview list: one of the window's two lists of text, which shows when it has the focus, and
// the rows it shows, made only when they are drawn.
#pragma once

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QRect>
#include <functional>
#include <utility>
#include <vector>

namespace plaitrex {

// Rows of text made when a view asks for them: a preview of 655,340 rows costs no more to show
// than one of 20. A last row may say why the rows stop.
class PreviewModel : public QAbstractListModel {
    Q_OBJECT
public:
    using RowMaker = std::function<QString(int row)>;
    using QAbstractListModel::QAbstractListModel;

    // From now on, count rows made by maker, then the note when it is not empty.
    void Show(int count, RowMaker maker, const QString& note = {});
    void Clear() { Show(0, {}); }
    // The size every row is given (a view asks for no row to size it); invalid: none yet.
    void SetRowSize(QSize size) { rowSize_ = size; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int count_ = 0;
    RowMaker maker_;
    QString note_;
    QSize rowSize_;
};

class PreviewList : public QListView {
    Q_OBJECT
public:
    static constexpr int kLayoutBatch = 8192;
    // The rows every row's width is measured from: a longer row further down is cut at the
    // list's width, as a row beyond PreviewRowLimit characters is cut anyway.
    static constexpr int kMeasuredRows = 64;
    explicit PreviewList(QWidget* parent);
    // Shows the rows, as PreviewModel::Show, every row as wide as the widest of the first ones.
    void Show(int count, PreviewModel::RowMaker maker, const QString& note = {});
    const PreviewModel& Rows() const { return rows_; }
    int count() const { return rows_.rowCount(); }
    void clear() { rows_.Clear(); }

protected:
    // An empty list has no current row to show the focus on: it draws the style's focus frame.
    void paintEvent(QPaintEvent* event) override;

private:
    PreviewModel rows_;
};

// The numbers of the rows a preview list shows, each beside its row, moving with the list as it
// scrolls. A number wider than the column is drawn smaller. Kept from screen readers, which
// read the rows themselves.
class RowNumbers : public QLabel {
    Q_OBJECT
public:
    explicit RowNumbers(QWidget* parent);
    // From now on, the numbers of list, which shares the column's parent and stands to its right.
    void Follow(QListView* list);
    // As wide as the list's last number needs in the list's font, and no narrower than it was
    // placed: the list gives up the room, its right edge where it was.
    void Fit();
    // What is drawn: each number shown and its place, in the column's coordinates.
    std::vector<std::pair<int, QRect>> Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QListView* list_ = nullptr;
    int placedWidth_ = 0;
    int gap_ = 0;  // between the column and its list
};

}  // namespace plaitrex
