#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace plaitrex {
namespace {

constexpr const char* kDecoration = "plaitrexDecoration";
constexpr const char* kNotification = "plaitrexNotification";

bool IsDecoration(const QObject* object) { return object->property(kDecoration).toBool(); }

// A widget told as a notification, named by its accessible name.
class Notification : public QAccessibleWidget {
public:
    explicit Notification(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
};

// A widget whose children are told to screen readers without its decoration.
class WithoutDecoration : public QAccessibleWidget {
public:
    explicit WithoutDecoration(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    int childCount() const override { return static_cast<int>(Shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> shown = Shown();
        if (index < 0 || index >= shown.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(shown[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return static_cast<int>(Shown().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> Shown() const {
        QList<QWidget*> shown;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && !IsDecoration(child)) shown << child;
        }
        return shown;
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || className != widget->metaObject()->className()) return nullptr;
    if (widget->property(kNotification).toBool()) return new Notification(widget);
    for (const QObject* child : widget->children()) {
        if (IsDecoration(child)) return new WithoutDecoration(widget);
    }
    return nullptr;
}

void InstallFactory() {
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
}

// With a screen reader running while the window is built, the widget's first event has had an
// interface made for it before the factory could tell it apart: that one is dropped, so that
// the next is the factory's.
void MakeAnew(QObject* object) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

}  // namespace

void HideFromScreenReaders(QWidget* widget) {
    InstallFactory();
    widget->setProperty(kDecoration, true);
    if (widget->parent()) MakeAnew(widget->parent());
}

void TellAsNotification(QWidget* label) {
    InstallFactory();
    label->setProperty(kNotification, true);
    MakeAnew(label);
}

}  // namespace plaitrex
