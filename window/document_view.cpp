// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/document_view.h"

#include <algorithm>

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace window {

// Draws a model's rows as a uniform list by arithmetic alone, with no stored layout.
// updateGeometries() measures the last row and sets both scroll bars from it; after that, the
// vertical bar's value, the row height and the contents' width give every position. Painting, hit
// testing, selection and scrolling all convert between rows and viewport pixels with these same
// numbers, so a change to one conversion must be matched in the others. Cursor moves work on row
// numbers and are held within the model.
DocumentView::DocumentView(QWidget* parent) : QAbstractItemView(parent) {
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    // The vertical bar counts rows and the horizontal one pixels, so firstRow() and
    // horizontalOffset() can return the bar values unchanged.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
}

// Zero without a model, so callers that stop at a count of zero never reach model() when it is
// null.
int DocumentView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int DocumentView::firstRow() const {
    return verticalScrollBar()->value();
}

int DocumentView::rowsShown() const {
    return std::max(1, viewport()->height() / m_rowHeight);
}

QRect DocumentView::visualRect(const QModelIndex& index) const {
    if (!index.isValid()) {
        return {};
    }
    // The row starts left of the viewport by the horizontal offset, and its width grows by as
    // much, so it still reaches the right edge: scrolled 30 pixels in a view 200 wide, it runs
    // from -30 to at least 200.
    return {-horizontalOffset(), (index.row() - firstRow()) * m_rowHeight,
            std::max(viewport()->width() + horizontalOffset(), m_contentsWidth), m_rowHeight};
}

QModelIndex DocumentView::indexAt(const QPoint& point) const {
    // Integer division rounds towards zero, so without this test a point just above the viewport
    // would hit the first row.
    if (point.y() < 0 || !model()) {
        return {};
    }
    const int row = firstRow() + point.y() / m_rowHeight;
    return row < rowCount() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

// The targets may fall outside the document, as row - shown + 1 does for the first rows; the
// scroll bar clamps them to its range. With 10 rows shown, row 20 at the bottom gives a first row
// of 11, and at the centre 15.
void DocumentView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) {
        return;
    }
    const int row = index.row();
    const int shown = rowsShown();
    QScrollBar* bar = verticalScrollBar();
    switch (hint) {
    case PositionAtTop:
        bar->setValue(row);
        break;
    case PositionAtBottom:
        bar->setValue(row - shown + 1);
        break;
    case PositionAtCenter:
        bar->setValue(row - shown / 2);
        break;
    case EnsureVisible:
        // A row already wholly in view leaves the scroll position alone; otherwise the view moves
        // just far enough to show it at the nearer edge.
        if (row < firstRow()) {
            bar->setValue(row);
        } else if (row >= firstRow() + shown) {
            bar->setValue(row - shown + 1);
        }
        break;
    }
}

QModelIndex DocumentView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = rowCount();
    if (count == 0) {
        return {};
    }
    // With no current row, every move goes to the first.
    if (!currentIndex().isValid()) {
        return model()->index(0, 0, rootIndex());
    }
    const int current = currentIndex().row();
    // A page keeps one row in view: the last row shown becomes the first, or the first the last.
    const int page = rowsShown() - 1;
    int row = current;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = current - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = current + 1;
        break;
    case MovePageUp:
        row = current - page;
        break;
    case MovePageDown:
        row = current + page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    // Left and right fall here and keep the current row.
    default:
        break;
    }
    // Moves past either end stop at the first or last row; the count is above zero here, so the
    // clamp's bounds are in order.
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

int DocumentView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

// In pixels, unlike the scroll bar's value, which is in rows.
int DocumentView::verticalOffset() const {
    return firstRow() * m_rowHeight;
}

void DocumentView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    const int count = rowCount();
    if (count == 0) {
        return;
    }
    // A rectangle dragged upwards or leftwards can have a negative size; normalizing it puts top
    // above bottom. With rows 20 high and row 5 first, y from 30 to 70 selects rows 6 to 8.
    const QRect area = rect.normalized();
    const int top = std::clamp(firstRow() + area.top() / m_rowHeight, 0, count - 1);
    const int bottom = std::clamp(firstRow() + area.bottom() / m_rowHeight, top, count - 1);
    selectionModel()->select(
        QItemSelection(model()->index(top, 0, rootIndex()), model()->index(bottom, 0, rootIndex())),
        flags);
}

QRegion DocumentView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int first = firstRow();
    // One row past those that fit whole, so that a row cut by the bottom edge is included too.
    const int last = first + rowsShown();
    for (const QItemSelectionRange& range : selection) {
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom) {
            region += QRect(0, (top - first) * m_rowHeight, viewport()->width(),
                            (bottom - top + 1) * m_rowHeight);
        }
    }
    return region;
}

void DocumentView::updateGeometries() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Every row takes the size of the last one, as in a list view of uniform items: a row
    // wider than the view is cut unless the last one is wider still.
    const QSize last =
        rowCount() > 0
            ? itemDelegate()->sizeHint(option, model()->index(rowCount() - 1, 0, rootIndex()))
            : QSize(0, fontMetrics().height());
    // At least one pixel, since the row height is a divisor throughout; it must be set before
    // rowsShown() below divides by it.
    m_rowHeight = std::max(1, last.height());
    m_contentsWidth = last.width();
    const int shown = rowsShown();
    QScrollBar* vertical = verticalScrollBar();
    // The range ends where the last row sits at the bottom: 100 rows with 10 shown scroll to 90 at
    // most.
    vertical->setRange(0, std::max(0, rowCount() - shown));
    vertical->setPageStep(shown);
    vertical->setSingleStep(1);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, m_contentsWidth - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    // A step is a row's width: one notch of the wheel turns a whole view aside.
    horizontal->setSingleStep(m_contentsWidth);
    QAbstractItemView::updateGeometries();
}

void DocumentView::scrollContentsBy(int, int) {
    // Only the rows on screen are painted: repainting them is cheaper than keeping any.
    viewport()->update();
}

void DocumentView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const int count = rowCount();
    // Only rows touching the exposed area are drawn: with rows 20 high, an area starting at y 45
    // begins two rows below the first.
    for (int row = firstRow() + event->rect().top() / m_rowHeight;
         row < count && (row - firstRow()) * m_rowHeight <= event->rect().bottom(); ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // Reset for each row, or the selected and focus flags of one row would carry over to the
        // next.
        option.state = state;
        if (selectionModel()->isSelected(index)) {
            option.state |= QStyle::State_Selected;
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
        }
        itemDelegate()->paint(&painter, option, index);
    }
}

void DocumentView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        // The child is named by its row number, so the accessible side must number its items the
        // same way.
        focus.setChild(current.row());
        QAccessible::updateAccessibility(&focus);
    }
    QAbstractItemView::currentChanged(current, previous);
}

} // namespace window
