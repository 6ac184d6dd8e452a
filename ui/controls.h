// The window's own kinds of small controls: a check box with the stored values, and the label
// that shows the input file's path.
#pragma once

#include <QCheckBox>
#include <QLabel>

namespace plaitrex {

// A check box whose click only toggles between clear and checked; the grayed state can only
// be set from code.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    // The box's value as the program stores it: 0 clear, 1 checked, 2 grayed.
    int Value() const;
    void SetValue(int value);

protected:
    void nextCheckState() override;
};

// The input file's path: drawn elided in the middle where it does not fit ("/home/…/notes.txt"),
// whole in its tooltip. Its text, which a screen reader reads, stays the whole path.
class PathLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void SetPath(const QString& path) {
        setText(path);
        setToolTip(path);
    }
    // What it draws: the path, elided in the middle to the label's width.
    QString Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace plaitrex
