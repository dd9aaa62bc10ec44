// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/saving.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include <QByteArray>
#include <QFileInfo>
#include <QSaveFile>

#include "files/encoding.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {
namespace {

constexpr qsizetype kWriteChunk = qsizetype(1) << 20;

FileError Unencodable() {
    return {QStringLiteral("El texto tiene caracteres que la codificación del archivo no puede "
                           "guardar.")};
}

// Qt's description of a failed write, in Spanish for the causes a user can mend.
FileError WriteError(const QSaveFile& file) {
    const QString description = file.errorString();
    const struct {
        int code;
        const char* text;
    } known[] = {
        {ENOSPC, "No queda espacio en el disco."},
        {EDQUOT, "Se ha llenado la cuota de disco."},
        {EROFS, "El disco es de solo lectura."},
        {EACCES, "No tiene permiso para escribir en esa carpeta."},
        {ENOENT, "La carpeta no existe."},
        {ENAMETOOLONG, "El nombre es demasiado largo."},
    };
    for (const auto& cause : known) {
        // Qt describes a system error with qt_error_string, translated where Qt's own
        // translations are installed.
        if (description.contains(qt_error_string(cause.code))) {
            return {QString::fromUtf8(cause.text)};
        }
    }
    return {description + u'.'};
}

enum class Written { All, Unencodable, Failed };

// Encodes the lines in chunks and hands each to write, which tells whether it succeeded.
template <typename Write> Written WriteLines(const document::Document& document, Write write) {
    const Encoding encoding = document.encoding();
    if (encoding != Encoding::Utf8 && encoding != Encoding::Windows1252) {
        // UTF-16 and UTF-32 through Qt, from chunks of whole lines.
        auto encoder = EncoderFor(encoding);
        std::string utf8;
        for (std::size_t i = 0; i < document.size(); ++i) {
            utf8 += document[i];
            utf8 += "\r\n";
            if (utf8.size() >= std::size_t{kWriteChunk} || i + 1 == document.size()) {
                if (!write(QByteArray(encoder.encode(FromUtf8(utf8))))) {
                    return Written::Failed;
                }
                utf8.clear();
            }
        }
        return encoder.hasError() ? Written::Unencodable : Written::All;
    }
    // A line takes no more bytes in Windows-1252 than in UTF-8.
    QByteArray chunk(kWriteChunk, Qt::Uninitialized);
    qsizetype used = 0;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const std::string_view line = document[i];
        const auto needed = static_cast<qsizetype>(line.size()) + 2;
        if (chunk.size() - used < needed) {
            if (!write(QByteArrayView(chunk.constData(), used))) {
                return Written::Failed;
            }
            used = 0;
            if (chunk.size() < needed) {
                chunk.resize(needed);
            }
        }
        char* out = chunk.data() + used;
        if (encoding == Encoding::Utf8) {
            out = std::copy(line.begin(), line.end(), out);
        } else if (out = Utf8ToWindows1252(line, out, chunk.data() + chunk.size()); !out) {
            return Written::Unencodable;
        }
        *out++ = '\r';
        *out++ = '\n';
        used = out - chunk.constData();
    }
    return used == 0 || write(QByteArrayView(chunk.constData(), used)) ? Written::All
                                                                       : Written::Failed;
}

#ifdef Q_OS_UNIX
// The replacement is a new file: give it the owner, group and full mode of the one it
// replaces, as far as this process may. The owner goes first, since changing it clears the
// set-id bits.
void KeepOwnerAndMode(const QSaveFile& file, const struct stat& replaced) {
    const int handle = file.handle();
    struct stat current {};
    if (::fstat(handle, &current) == 0 &&
        (current.st_uid != replaced.st_uid || current.st_gid != replaced.st_gid)) {
        (void)!::fchown(handle, replaced.st_uid, replaced.st_gid);
    }
    (void)!::fchmod(handle, replaced.st_mode & 07777);
}
#endif

std::variant<FileStamp, FileError> Write(const document::Document& document, const QString& path,
                                         const LoadedFile* loaded) {
    if (loaded && IsLoadedFile(path, *loaded)) {
        const auto now = StampOf(path);
        if (now && *now != loaded->stamp) {
            return FileError{QStringLiteral("Otro programa ha cambiado el archivo desde que se "
                                            "abrió; no se ha guardado nada para no perder ese "
                                            "cambio.")};
        }
    }
    // The atomic replace would otherwise get past a file the user made read-only.
    const QFileInfo target(path);
    if (target.exists() && !target.isWritable()) {
        return FileError{QStringLiteral("El archivo es de solo lectura.")};
    }
#ifdef Q_OS_UNIX
    struct stat replaced {};
    const bool replaces = ::stat(QFile::encodeName(path).constData(), &replaced) == 0;
#endif

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return WriteError(file);
    }
    const Written written = WriteLines(document, [&file](QByteArrayView chunk) {
        return file.write(chunk.data(), chunk.size()) == chunk.size();
    });
    if (written != Written::All) {
        const FileError error = written == Written::Unencodable ? Unencodable() : WriteError(file);
        file.cancelWriting();
        return error;
    }
#ifdef Q_OS_UNIX
    if (replaces) {
        KeepOwnerAndMode(file, replaced);
    }
#endif
    if (!file.commit()) {
        return WriteError(file);
    }
    const auto stamp = StampOf(path);
    if (!stamp) {
        return FileError{QStringLiteral("El archivo guardado no se encuentra.")};
    }
    return *stamp;
}

bool IsNameCharacter(QChar c) {
#ifdef Q_OS_WIN
    return c != u'/' && c != u'\\' && c != u'\0';
#else
    return c != u'/' && c != u'\0';
#endif
}

} // namespace

std::variant<QString, FileError> JoinSavePath(const QString& folder, const QString& baseName,
                                              const QString& extension) {
    const QString name = baseName + u'.' + extension;
    if (!std::all_of(name.begin(), name.end(), IsNameCharacter) || folder.contains(u'\0')) {
        return FileError{QStringLiteral("El nombre no puede contener «/».")};
    }
    return folder + name;
}

bool IsLoadedFile(const QString& path, const LoadedFile& loaded) {
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(loaded.path).absoluteFilePath()) {
        return true;
    }
    // Where the system has no inode numbers, only the path tells.
    const auto now = StampOf(path);
    return now && loaded.stamp.inode != 0 && now->inode == loaded.stamp.inode &&
           now->device == loaded.stamp.device;
}

std::variant<FileStamp, FileError> WriteTextFile(const document::Document& document,
                                                 const QString& path, const LoadedFile* loaded) {
    try {
        return Write(document, path, loaded);
    } catch (const std::bad_alloc&) {
        return FileError{QStringLiteral("No hay memoria suficiente para guardar el archivo.")};
    }
}

} // namespace files
