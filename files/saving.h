// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a document back as a text file.
#pragma once

#include <variant>

#include <QString>

#include "document/document.h"
#include "files/file_error.h"
#include "files/file_stamp.h"

namespace files {

// folder + baseName + "." + extension; refused when the name holds a character that no file
// name may hold (a path separator or NUL), so that it cannot reach another folder.
std::variant<QString, FileError> JoinSavePath(const QString& folder, const QString& baseName,
                                              const QString& extension);

// The file a document was read from, as it was then, or as the last save left it.
struct LoadedFile {
    QString path;
    FileStamp stamp;
};

// Whether path names the loaded file: the same path, or the same file under another name.
bool IsLoadedFile(const QString& path, const LoadedFile& loaded);

// Writes the lines with CR LF after each one, in the document's encoding. The target is
// replaced atomically, keeping its owner, group and mode where the system allows: a failed
// write leaves what was there untouched. When the target is the loaded file and another
// program has changed it since, nothing is written. Gives the written file's stamp.
std::variant<FileStamp, FileError> WriteTextFile(const document::Document& document,
                                                 const QString& path,
                                                 const LoadedFile* loaded = nullptr);

} // namespace files
