// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_stamp.h"

#include <QFileInfo>

#include "files/file_name.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace files {
namespace {

#ifdef Q_OS_UNIX
// Takes a file's size, modification time, inode and device as one comparable value. On Unix the
// path, QFile and handle forms all end in this conversion; elsewhere FromInfo fills the stamp from
// QFileInfo. A failed lookup gives no stamp.
FileStamp FromStat(const struct stat& status) {
    return {static_cast<qint64>(status.st_size),
            static_cast<qint64>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
            static_cast<quint64>(status.st_ino), static_cast<quint64>(status.st_dev)};
}
#else
std::optional<FileStamp> FromInfo(const QFileInfo& info) {
    if (!info.exists()) {
        return std::nullopt;
    }
    // Milliseconds are scaled to nanoseconds; inode and device stay 0, so only size and time tell
    // two such stamps apart.
    return FileStamp{info.size(), info.lastModified().toMSecsSinceEpoch() * 1'000'000, 0, 0};
}
#endif

} // namespace

std::optional<FileStamp> StampOf(const QString& path) {
#ifdef Q_OS_UNIX
    const auto native = BytesOfName(path);
    struct stat status {};
    if (!native || ::stat(native->constData(), &status) != 0) {
        return std::nullopt;
    }
    return FromStat(status);
#else
    return FromInfo(QFileInfo(path));
#endif
}

std::optional<FileStamp> StampOf(const QFile& openFile) {
#ifdef Q_OS_UNIX
    // Asks the open handle, not the path, so another file put under the same name does not change
    // the answer.
    return StampOfHandle(openFile.handle());
#else
    return FromInfo(QFileInfo(openFile));
#endif
}

#ifdef Q_OS_UNIX
std::optional<FileStamp> StampOfHandle(int handle) {
    struct stat status {};
    if (::fstat(handle, &status) != 0) {
        return std::nullopt;
    }
    return FromStat(status);
}
#endif

} // namespace files
