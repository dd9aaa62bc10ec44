#include "window/document_model.h"

namespace window {

int DocumentModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant DocumentModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return files::FromUtf8(m_lines[static_cast<std::size_t>(index.row())]);
}

void DocumentModel::setLines(std::vector<std::string> lines, files::Encoding encoding) {
    beginResetModel();
    m_lines = std::move(lines);
    m_encoding = encoding;
    endResetModel();
}

void DocumentModel::setLines(std::vector<std::string> lines) {
    setLines(std::move(lines), m_encoding);
}

} // namespace window
