// SPDX-License-Identifier: GPL-3.0-or-later
// List1's view: the document's lines, one row each, every row the size of the last, as in a
// list view of uniform items; it moves, scrolls and selects as that list view does, and the
// tests hold the two side by side. Nothing is laid out: the rows on screen follow from the
// scroll position alone, so a document of millions of lines costs no more to show than one
// of ten.
#pragma once

#include <QAbstractItemView>

namespace window {

class DocumentView : public QAbstractItemView {
    Q_OBJECT

public:
    explicit DocumentView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    // Tells screen readers which row has the focus, as a list view does.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    int rowCount() const;
    int firstRow() const;
    // Rows that fit whole in the viewport, at least one.
    int rowsShown() const;

    // The last row's size, which every row takes.
    int m_rowHeight = 1;
    int m_contentsWidth = 0;
};

} // namespace window
