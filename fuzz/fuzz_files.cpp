// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_files.h"

#include <cstdlib>

#include <QDir>
#include <QFile>

namespace fuzz {

// The folder is made on the first call and shared by the whole run; Qt removes it when the static
// object is destroyed at normal exit.
const QTemporaryDir& ScratchDir() {
    static const QTemporaryDir dir(QDir("/dev/shm").exists()
                                       ? QStringLiteral("/dev/shm/varnoli-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/varnoli-fuzz-XXXXXX"));
    if (!dir.isValid()) {
        std::abort();
    }
    return dir;
}

QString WriteScratch(const QString& name, QByteArrayView bytes) {
    const QString path = ScratchDir().filePath(name);
    QFile file(path);
    // Runs reuse the same names, so a longer earlier input must leave no tail behind. The file
    // closes on return, before the caller opens the path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size()) {
        std::abort();
    }
    return path;
}

QByteArray ReadScratch(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::abort();
    }
    return file.readAll();
}

} // namespace fuzz
