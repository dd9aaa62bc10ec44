// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a text file into a document, and the save name that a loaded file suggests.
#pragma once

#include <cstddef>
#include <variant>

#include <QString>

#include "document/document.h"
#include "files/file_error.h"
#include "files/file_stamp.h"

namespace files {

struct TextFile {
    document::Document document;
    FileStamp stamp; // the file as it was when it was read
};

// Larger files are refused rather than read into the memory of a desktop.
constexpr qint64 kMaxFileSize = qint64(1) << 30;
// The bytes a document may take, its text and its line table; the line count, not the file
// size, decides most of it for a file of short lines.
constexpr std::size_t kMaxDocumentBytes = std::size_t(1) << 31;

// The encoding is chosen as the file's byte-order mark, its bytes and its NUL bytes say; a
// file that is no text is refused. LF ends a line, together with one CR directly before it;
// any other CR stays in the line. A line end at the very end adds no empty line. Reading
// and decoding are linear in the file's size, piece by piece.
std::variant<TextFile, FileError> ReadTextFile(const QString& path,
                                               std::size_t maxDocumentBytes = kMaxDocumentBytes);

struct SaveName {
    QString folder; // with its trailing separator, or empty
    QString baseName;
    QString extension;
};

// Splits a loaded file's path into folder, base name and extension. A name without an
// extension of at most three characters is kept whole as the base name, and the extension
// stays currentExtension.
SaveName DeriveSaveName(const QString& path, const QString& currentExtension);

} // namespace files
