// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/accessibility.h"

#include <mutex>
#include <unordered_map>

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QAction>
#include <QItemSelectionModel>
#include <QPointer>

namespace window {
namespace {

// The property that marks a label as a button: the action its press runs.
constexpr char kPressProperty[] = "varnoliPress";
// The property that marks a label as drawing only, not read.
constexpr char kSilentProperty[] = "varnoliSilent";

// Gives a plain label the role of a button whose press triggers a QAction. Factory makes one for a
// label that PresentAsButton has marked.
class LabelButton : public QAccessibleWidget {
public:
    LabelButton(QLabel* label, QAction* press)
        : QAccessibleWidget(label, QAccessible::Button), m_press(press) {}

    QString text(QAccessible::Text t) const override {
        // The label's own text serves as the name only while no accessible name is set; a name set
        // on the widget wins through the base class.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        // The press comes first in the list, ahead of whatever actions the base class offers.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // The pointer is null once the action is destroyed; the press then does nothing, and
            // still isn't handed to the base class.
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

// A separator drawn as a label: nothing to read, so nothing said.
class SilentLabel : public QAccessibleWidget {
public:
    explicit SilentLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

// One line of the document, read live from the view's model, so that it never goes stale.
class DocumentRow : public QAccessibleInterface {
public:
    // A row is a position, not a particular line: when lines are inserted above it, the same
    // interface reads whichever line now stands at m_row.
    DocumentRow(QAbstractItemView* view, int row) : m_view(view), m_row(row) {}

    bool isValid() const override {
        // Turns false when the view is gone, has lost its model, or the model has shrunk to m_row
        // lines or fewer. The methods that call index() check this first.
        return m_view && m_view->model() && m_row < m_view->model()->rowCount();
    }
    // With no QObject behind a row, Qt has no object whose destruction would end the interface, so
    // DocumentList deletes it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        // Asks Qt for the view's registered interface instead of storing a pointer, so the answer
        // stays right after Remake has replaced the list.
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? index().data().toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // visualRect is in viewport coordinates, while accessibility clients expect screen
        // coordinates; only the corner needs mapping, as the size is the same in both.
        const QRect shown = m_view->visualRect(index());
        return QRect(m_view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        const QModelIndex row = index();
        if (const QItemSelectionModel* selection = m_view->selectionModel()) {
            state.selected = selection->isSelected(row);
        }
        // The current row counts as focused only while the view itself has the keyboard focus.
        state.focused = m_view->hasFocus() && m_view->currentIndex() == row;
        // A row scrolled out of view stays valid and keeps its text; it is only reported as not on
        // screen.
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(row))) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    int row() const { return m_row; }

private:
    // Dereferences the view and its model unchecked, so call it only after isValid() has returned
    // true.
    QModelIndex index() const { return m_view->model()->index(m_row, 0); }

    QPointer<QAbstractItemView> m_view;
    int m_row;
};

// The document's view as a list of its lines. A row's interface is made when it is first
// asked for and kept until the view goes: millions of lines cost nothing until read.
class DocumentList : public QAccessibleWidget {
public:
    explicit DocumentList(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~DocumentList() override {
        // The rows are registered with Qt by id, so they are deleted through Qt, which also drops
        // the ids.
        for (const auto& [row, id] : m_rows) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        const auto found = m_rows.find(index);
        // A row made earlier is returned again, so a client that asks twice for the same index
        // gets the same interface.
        if (found != m_rows.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* row = new DocumentRow(view(), index);
        // Registering hands the row to Qt's cache, and the id kept here is how it is found again
        // and finally deleted. The map is mutable because child() is const.
        m_rows.emplace(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const DocumentRow*>(child);
        // The cast yields null for an interface of another kind, and the parent check turns away
        // rows that belong to another view.
        return row && row->parent() == this ? row->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point arrives in screen coordinates and indexAt wants viewport ones. A point below
        // the last line gives an invalid index, hence no child.
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    mutable std::unordered_map<int, QAccessible::Id> m_rows;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // Qt passes the class name from the meta-object, so this string must change along with the
    // class's name or namespace; otherwise the view no longer gets a DocumentList.
    if (className == QLatin1String("window::DocumentView")) {
        return new DocumentList(static_cast<QAbstractItemView*>(object));
    }
    if (className != QLatin1String("QLabel")) {
        // Null means this factory declines, and Qt goes on to look for another interface for the
        // object.
        return nullptr;
    }
    // Tested before the press, so a label carrying both marks stays silent.
    if (object->property(kSilentProperty).toBool()) {
        return new SilentLabel(static_cast<QLabel*>(object));
    }
    // A label without the property yields a null action and is left to Qt's ordinary label
    // interface.
    auto* press = object->property(kPressProperty).value<QAction*>();
    return press ? new LabelButton(static_cast<QLabel*>(object), press) : nullptr;
}

// Installs the factory, and lets the next query of widget make its interface from it: one
// made while the widget was still being built is kept otherwise.
void Remake(QWidget* widget) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(Factory); });
    // The query returns the cached interface or makes one on the spot, possibly through Factory;
    // either way it is deleted here. Callers set their property first, so that whatever is made
    // next sees it.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace

void PresentAsButton(QLabel* label, std::function<void()> press) {
    // The label owns the action, so both go together, and as the context of the connection it also
    // ends the callback's life with its own.
    auto* action = new QAction(label);
    QObject::connect(action, &QAction::triggered, label, std::move(press));
    label->setProperty(kPressProperty, QVariant::fromValue(action));
    Remake(label);
}

void HideFromScreenReaders(QLabel* label) {
    label->setProperty(kSilentProperty, true);
    Remake(label);
}

void PresentAsList(QAbstractItemView* view) {
    // No property is needed here, since Factory knows the view by its class name alone.
    Remake(view);
}

} // namespace window
