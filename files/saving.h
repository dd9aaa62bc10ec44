// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a document back as a text file.
#pragma once

#include <cstddef>
#include <functional>
#include <variant>

#include <QString>

#include <sys/types.h>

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

// How the bytes of a save reach the system; as ::write(2), which SystemWrite calls.
using WriteStep = std::function<ssize_t(int handle, const char* data, std::size_t size)>;
ssize_t SystemWrite(int handle, const char* data, std::size_t size);

// Writes the lines with CR LF after each one, in the document's encoding. The target is
// replaced atomically: a new file written in its folder takes its name, with the replaced
// file's owner, group, mode and extended attributes (ACLs among them) where the system
// allows; a failed save leaves what was there untouched. A symbolic link is followed, and the
// file it ends at is replaced; a target that is no regular file, or one this user may not
// write to, is refused. When the target is the loaded file and another program has changed
// it since, nothing is written. An advisory lock (flock) on the replaced file is held from that
// look to the rename, so that of two saves over one loaded file the later one sees the
// earlier one's file and refuses. Gives the written file's stamp.
std::variant<FileStamp, FileError> WriteTextFile(const document::Document& document,
                                                 const QString& path,
                                                 const LoadedFile* loaded = nullptr,
                                                 const WriteStep& write = SystemWrite);

} // namespace files
