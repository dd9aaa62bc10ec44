// Reading a text file into lines, and the save name that a loaded file suggests.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include <QString>

#include "files/encoding.h"
#include "files/file_error.h"

namespace files {

struct TextFile {
    std::vector<std::string> lines; // UTF-8, without line ends
    Encoding encoding = Encoding::Utf8;
};

// Larger files are refused rather than read into the memory of a desktop.
constexpr qint64 kMaxFileSize = qint64(1) << 30;

// LF ends a line, together with one CR directly before it; any other CR stays in the line.
// A line end at the very end adds no empty line.
std::variant<TextFile, FileError> ReadTextFile(const QString& path);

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
