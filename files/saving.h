// Writing a document back as a text file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "files/encoding.h"
#include "files/file_error.h"

namespace files {

// folder + baseName + "." + extension, or nothing when the name holds a character that no
// file name may hold (a path separator or NUL), so that it cannot reach another folder.
std::optional<QString> JoinSavePath(const QString& folder, const QString& baseName,
                                    const QString& extension);

// Writes the lines with CR LF after each one, in the given encoding. The target is replaced
// atomically: a failed write leaves what was there untouched.
std::optional<FileError> WriteTextFile(const std::vector<std::string>& lines, const QString& path,
                                       Encoding encoding);

} // namespace files
