#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace plaitrex {
namespace {

constexpr const char* kDecoration = "plaitrexDecoration";
constexpr const char* kAlert = "plaitrexAlert";

bool IsDecoration(const QObject* object) { return object->property(kDecoration).toBool(); }

// A widget told as an alert, named by its accessible name.
class Alert : public QAccessibleWidget {
public:
    explicit Alert(QWidget* widget) : QAccessibleWidget(widget, QAccessible::AlertMessage) {}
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
    if (widget->property(kAlert).toBool()) return new Alert(widget);
    for (const QObject* child : widget->children()) {
        if (IsDecoration(child)) return new WithoutDecoration(widget);
    }
    return nullptr;
}

void InstallFactory() {
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
}

}  // namespace

void HideFromScreenReaders(QWidget* widget) {
    InstallFactory();
    widget->setProperty(kDecoration, true);
}

void TellAsAlert(QWidget* label) {
    InstallFactory();
    label->setProperty(kAlert, true);
}

}  // namespace plaitrex
