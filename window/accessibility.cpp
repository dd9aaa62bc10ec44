// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/accessibility.h"

#include <mutex>

#include <QAccessibleWidget>
#include <QAction>
#include <QPointer>

namespace window {
namespace {

// The property that marks a label as a button: the action its press runs.
constexpr char kPressProperty[] = "varnoliPress";

class LabelButton : public QAccessibleWidget {
public:
    LabelButton(QLabel* label, QAction* press)
        : QAccessibleWidget(label, QAccessible::Button), m_press(press) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (m_press) {
                m_press->trigger();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QPointer<QAction> m_press;
};

QAccessibleInterface* LabelButtonFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QLabel")) {
        return nullptr;
    }
    auto* press = object->property(kPressProperty).value<QAction*>();
    return press ? new LabelButton(static_cast<QLabel*>(object), press) : nullptr;
}

} // namespace

void PresentAsButton(QLabel* label, std::function<void()> press) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(LabelButtonFactory); });
    auto* action = new QAction(label);
    QObject::connect(action, &QAction::triggered, label, std::move(press));
    label->setProperty(kPressProperty, QVariant::fromValue(action));
    // A label's interface is made, and kept, while the label is still being built: let the
    // next query make the button's.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
    if (made && made->role() != QAccessible::Button) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace window
