// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/document_model.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "files/encoding.h"

namespace window {

int DocumentModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    // A view counts its rows in an int.
    return static_cast<int>(
        std::min<std::size_t>(m_document.size(), std::numeric_limits<int>::max()));
}

QVariant DocumentModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    const std::string_view line = m_document[static_cast<std::size_t>(index.row())];
    // A character takes at most four bytes, so this many always hold what is shown; a
    // multi-megabyte line is never laid out whole.
    constexpr std::size_t kShownBytes = 4 * kShownCharacters;
    QString text = files::FromUtf8(line.substr(0, kShownBytes));
    if (line.size() > kShownBytes || text.size() > kShownCharacters) {
        text.truncate(text.at(kShownCharacters - 1).isHighSurrogate() ? kShownCharacters - 1
                                                                      : kShownCharacters);
        text += u'\u2026';
    }
    return text;
}

void DocumentModel::setDocument(document::Document document) {
    beginResetModel();
    m_document = std::move(document);
    endResetModel();
}

document::Document DocumentModel::exchangeDocument(document::Document next) {
    beginResetModel();
    document::Document previous = std::exchange(m_document, std::move(next));
    endResetModel();
    return previous;
}

} // namespace window
