#include "files/loading.h"

#include <algorithm>
#include <string_view>

#include <QFile>
#include <QFileInfo>

namespace files {
namespace {

// Collects lines from UTF-8 text handed over in pieces.
class LineSplitter {
public:
    explicit LineSplitter(std::vector<std::string>& lines) : m_lines(lines) {}

    void feed(std::string_view text) {
        for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
            const auto piece = text.substr(0, end);
            text.remove_prefix(end + 1);
            std::string line =
                m_pending.empty() ? std::string(piece) : std::move(m_pending.append(piece));
            m_pending.clear();
            if (line.ends_with('\r')) {
                line.pop_back();
            }
            m_lines.push_back(std::move(line));
        }
        m_pending.append(text);
    }

    void finish() {
        if (!m_pending.empty()) {
            m_lines.push_back(std::move(m_pending));
        }
    }

private:
    std::vector<std::string>& m_lines;
    std::string m_pending; // the start of a line whose end has not come yet
};

FileError ErrorOf(const QFile& file) {
    return {file.errorString() + QLatin1Char('.')};
}

} // namespace

std::variant<TextFile, FileError> ReadTextFile(const QString& path) {
    // Opening a FIFO or a device would block or never end; only regular files are read.
    const QFileInfo info(path);
    if (info.exists() && !info.isDir() && !info.isFile()) {
        return FileError{QStringLiteral("No es un archivo normal.")};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ErrorOf(file);
    }
    if (file.size() > kMaxFileSize) {
        return FileError{QStringLiteral("El archivo es demasiado grande (más de 1 GiB).")};
    }
    const auto encoding = DetectEncoding(file);
    if (!encoding) {
        return ErrorOf(file);
    }

    // Read piece by piece, so that the whole file is never held beside the document.
    TextFile result;
    result.encoding = *encoding;
    if (result.encoding == Encoding::Utf8 || result.encoding == Encoding::Windows1252) {
        // LF is the byte 0A here, so counting them sizes the document exactly.
        std::size_t lineFeeds = 0;
        if (!ForEachPiece(file, [&lineFeeds](const QByteArray& piece) {
                lineFeeds += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
                return true;
            })) {
            return ErrorOf(file);
        }
        result.lines.reserve(lineFeeds + 1);
    }
    LineSplitter splitter(result.lines);
    auto decoder = DecoderFor(result.encoding);
    const bool read = ForEachPiece(file, [&](const QByteArray& piece) {
        if (result.encoding == Encoding::Utf8) {
            splitter.feed(std::string_view(piece.constData(), piece.size()));
        } else {
            const QByteArray utf8 = DecodePiece(decoder, result.encoding, piece).toUtf8();
            splitter.feed(std::string_view(utf8.constData(), utf8.size()));
        }
        return true;
    });
    if (!read) {
        return ErrorOf(file);
    }
    splitter.finish();
    return result;
}

SaveName DeriveSaveName(const QString& path, const QString& currentExtension) {
#ifdef Q_OS_WIN
    const qsizetype separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
#else
    const qsizetype separator = path.lastIndexOf(u'/');
#endif
    const QString name = path.sliced(separator + 1);
    SaveName result{path.first(separator + 1), name, currentExtension};
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0 && name.size() - dot - 1 <= 3) {
        result.baseName = name.first(dot);
        result.extension = name.sliced(dot + 1);
    }
    return result;
}

} // namespace files
