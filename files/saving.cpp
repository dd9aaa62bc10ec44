#include "files/saving.h"

#include <algorithm>

#include <QByteArray>
#include <QFileInfo>
#include <QSaveFile>

namespace files {
namespace {

// The lines with CR LF after each, in UTF-8 or encoded piece by piece, so that the whole
// text never exists twice over in UTF-16.
std::optional<QByteArray> JoinLines(const std::vector<std::string>& lines, Encoding encoding) {
    qsizetype size = 0;
    for (const auto& line : lines) {
        size += static_cast<qsizetype>(line.size()) + 2;
    }
    QByteArray bytes;
    bytes.reserve(size);
    std::string piece;
    auto encoder = EncoderFor(encoding);
    const auto flush = [&] {
        if (encoding == Encoding::Utf8) {
            bytes.append(piece.data(), static_cast<qsizetype>(piece.size()));
        } else {
            bytes.append(EncodePiece(encoder, encoding, FromUtf8(piece)));
        }
        piece.clear();
    };
    for (const auto& line : lines) {
        piece += line;
        piece += "\r\n";
        if (piece.size() >= (1 << 20)) {
            flush();
        }
    }
    flush();
    if (encoder.hasError()) {
        return std::nullopt;
    }
    return bytes;
}

bool IsNameCharacter(QChar c) {
#ifdef Q_OS_WIN
    return c != u'/' && c != u'\\' && c != u'\0';
#else
    return c != u'/' && c != u'\0';
#endif
}

} // namespace

std::optional<QString> JoinSavePath(const QString& folder, const QString& baseName,
                                    const QString& extension) {
    const QString name = baseName + u'.' + extension;
    if (!std::all_of(name.begin(), name.end(), IsNameCharacter) || folder.contains(u'\0')) {
        return std::nullopt;
    }
    return folder + name;
}

std::optional<FileError> WriteTextFile(const std::vector<std::string>& lines, const QString& path,
                                       Encoding encoding) {
    const auto bytes = JoinLines(lines, encoding);
    if (!bytes) {
        return FileError{QStringLiteral("El texto tiene caracteres que la codificación del "
                                        "archivo no puede guardar.")};
    }
    // The atomic replace would otherwise get past a file the user made read-only.
    const QFileInfo target(path);
    if (target.exists() && !target.isWritable()) {
        return FileError{QStringLiteral("El archivo es de solo lectura.")};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        return FileError{file.errorString() + u'.'};
    }
    return std::nullopt;
}

} // namespace files
