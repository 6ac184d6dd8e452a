// A pair of small arrows that step the whole number shown in a text box beside them, as the Up
// and Down keys do in the text box. The text box stays free text; a step starts from the
// number the text begins with.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include "engine/join_options.h"

namespace plaitrex {

class UpDown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimum = kFewestLinesMerged;
    static constexpr int kMaximum = kMostLinesMerged;

    UpDown(QLineEdit* buddy, QWidget* parent);

    // Writes the buddy's number plus delta, kept within kMinimum to kMaximum, into the buddy,
    // then reports the change.
    void Step(int delta);

signals:
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* buddy_;
};

}  // namespace plaitrex
