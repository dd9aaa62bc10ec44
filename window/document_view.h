// SPDX-License-Identifier: GPL-3.0-or-later
// List1's view: the document's lines, one row each, every row as high as the first. Nothing is
// laid out: the rows on screen follow from the scroll position alone, so a document of
// millions of lines costs no more to show than one of ten.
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
    void reset() override;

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

private:
    int rowCount() const;
    int firstRow() const;
    // Rows that fit whole in the viewport, at least one.
    int rowsShown() const;
    void widenContents(int width);

    int m_rowHeight = 1;
    int m_contentsWidth = 0; // the widest row painted since the document came
};

} // namespace window
