// SPDX-License-Identifier: GPL-3.0-or-later
// The document behind List1, one row a line.
#pragma once

#include <QAbstractListModel>

#include "document/document.h"

namespace window {

class DocumentModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // A row shows at most this many characters of its line, then "…"; the document keeps
    // the whole line.
    static constexpr qsizetype kShownCharacters = 400;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The list asks for an index of every row when it lays them out: no checks beyond the row.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        return column == 0 && !parent.isValid() && row >= 0 && row < rowCount()
                   ? createIndex(row, 0)
                   : QModelIndex();
    }
    QVariant data(const QModelIndex& index, int role) const override;

    const document::Document& document() const { return m_document; }
    void setDocument(document::Document document);
    // Shows next and gives back the document it replaces, with no copy of either.
    document::Document exchangeDocument(document::Document next);

private:
    document::Document m_document;
};

} // namespace window
