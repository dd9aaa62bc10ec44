// SPDX-License-Identifier: GPL-3.0-or-later
// What identifies a file's state on disk, to tell whether another program changed it.
#pragma once

#include <optional>

#include <QFile>
#include <QString>

namespace files {

struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    quint64 inode = 0;
    quint64 device = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Nothing when the file does not exist or cannot be looked at.
std::optional<FileStamp> StampOf(const QString& path);
std::optional<FileStamp> StampOf(const QFile& openFile);
std::optional<FileStamp> StampOfHandle(int handle);

} // namespace files
