#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace plaitrex {
namespace {

constexpr const char* kDecoration = "plaitrexDecoration";

bool IsDecoration(const QObject* object) { return object->property(kDecoration).toBool(); }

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
    for (const QObject* child : widget->children()) {
        if (IsDecoration(child)) return new WithoutDecoration(widget);
    }
    return nullptr;
}

}  // namespace

void HideFromScreenReaders(QWidget* widget) {
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
    widget->setProperty(kDecoration, true);
}

}  // namespace plaitrex
