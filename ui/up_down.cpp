/*
 * The two arrow buttons and the text box's Up and Down keys all end in Step, which reads the
 * buddy's text, writes the new number back and emits Changed. No number is kept here, so whatever
 * was typed last is where the next step starts.
 */
#include "ui/up_down.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/join_options.h"

namespace plaitrex {

UpDown::UpDown(QLineEdit* buddy, QWidget* parent) : QWidget(parent), buddy_(buddy) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const struct {
        Qt::ArrowType arrow;
        int delta;
        const char* name;
    } arrows[] = {{Qt::UpArrow, 1, "Increase"}, {Qt::DownArrow, -1, "Decrease"}};
    for (const auto& [arrow, delta, name] : arrows) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAccessibleName(name);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        // With their size hints ignored, the buttons share whatever height the widget is given.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, delta = delta] { Step(delta); });
    }
    buddy_->installEventFilter(this);
}

// The arrows take no focus, so the keyboard steps the number from the text box itself.
bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    // False lets the buddy handle the event itself; true, below, keeps a stepping key from it.
    if (watched != buddy_ || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    Step(key == Qt::Key_Up ? 1 : -1);
    return true;
}

void UpDown::Step(int delta) {
    const double current = std::round(LeadingNumber(buddy_->text().toStdString()));
    // Clamped while still a double, so a huge typed number cannot overflow the int; it lands on
    // the nearest bound.
    const double next = std::clamp(current + delta, double{kMinimum}, double{kMaximum});
    buddy_->setText(QString::number(static_cast<int>(next)));
    emit Changed();
}

}  // namespace plaitrex
