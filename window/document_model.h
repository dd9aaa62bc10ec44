// The document: the lines of the loaded file, one row each, as List1 shows them.
#pragma once

#include <string>
#include <vector>

#include <QAbstractListModel>

#include "files/encoding.h"

namespace window {

class DocumentModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<std::string>& lines() const { return m_lines; }
    // The encoding the document was read in, and is saved back in.
    files::Encoding encoding() const { return m_encoding; }

    void setLines(std::vector<std::string> lines, files::Encoding encoding);
    void setLines(std::vector<std::string> lines);

private:
    std::vector<std::string> m_lines;
    files::Encoding m_encoding = files::Encoding::Utf8;
};

} // namespace window
