// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/loading.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <utility>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/encoding.h"
#include "files/file_name.h"

namespace files {
namespace {

// How much of a file is read at a time.
constexpr qint64 kReadChunk = qint64(1) << 20;

// Called right after the call that failed, while errno still holds its error number.
FileError ErrorOf(const QFile& file) {
    return SystemError(FileAction::Read, errno, file.errorString());
}

FileError Refused(FileErrorKind kind) {
    return Refusal(kind, FileAction::Read);
}

// Calls consume with each piece of the file from its start until it returns false. False
// when reading fails.
template <typename Consume> bool ForEachPiece(QFile& file, Consume consume) {
    if (!file.seek(0)) {
        return false;
    }
    QByteArray piece(kReadChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), kReadChunk);
        if (read < 0) {
            return false;
        }
        if (read == 0 || !consume(QByteArrayView(piece.constData(), read))) {
            return true;
        }
    }
}

std::size_t CountLineFeeds(QByteArrayView piece) {
    return static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
}

class Reader {
public:
    Reader(QFile& file, std::size_t maxDocumentBytes)
        : m_file(file), m_maxDocumentBytes(std::min(maxDocumentBytes, document::kMaxTextBytes)) {}

    std::variant<document::Document, FileError> read() {
        if (const auto marked = MarkedEncoding(m_file.peek(4))) {
            if (auto read = readUnits(*marked)) {
                return std::move(*read);
            }
            // FF FE 00 00 may also be UTF-16 LE that begins with U+0000.
            if (*marked == Encoding::Utf32LittleEndian) {
                if (auto read = readUnits(Encoding::Utf16LittleEndian)) {
                    return std::move(*read);
                }
            }
        }
        return readBytes();
    }

private:
    bool tooLarge(std::size_t textBytes, std::size_t lineFeeds) const {
        const std::size_t tableBytes = (lineFeeds + 1) * document::kBytesPerLine;
        return textBytes > m_maxDocumentBytes || tableBytes > m_maxDocumentBytes - textBytes;
    }

    static FileError TooLarge() { return Refused(FileErrorKind::DocumentTooLarge); }

    // UTF-16 and UTF-32: nothing when the file is not valid in the encoding. Each piece is
    // checked and decoded in the same pass; Qt's decoder keeps its state from one piece to
    // the next.
    std::optional<std::variant<document::Document, FileError>> readUnits(Encoding encoding) {
        UnitCheck check(encoding);
        auto decoder = DecoderFor(encoding);
        std::string text;
        // Room that is reserved and not used costs no memory: a code unit of UTF-16 takes at
        // most three bytes of UTF-8 for its two, one of UTF-32 at most its own four.
        const auto size = static_cast<std::size_t>(m_file.size());
        text.reserve(check.width() == 2 ? size / 2 * 3 : size);
        QString decoded;
        std::optional<FileError> refused;
        if (!ForEachPiece(m_file, [&](QByteArrayView piece) {
                check.feed(piece);
                if (!check.valid()) {
                    return false;
                }
                if (tooLarge(check.utf8Size(), check.lineFeeds())) {
                    refused = TooLarge();
                    return false;
                }
                decoded += decoder.decode(piece);
                // A pair of surrogates that the piece cuts in two waits for its second half.
                const bool cut = !decoded.isEmpty() && decoded.back().isHighSurrogate();
                const QByteArray utf8 = QStringView(decoded).chopped(cut ? 1 : 0).toUtf8();
                text.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
                decoded = cut ? QString(decoded.back()) : QString();
                return true;
            })) {
            return ErrorOf(m_file);
        }
        if (refused) {
            return *refused;
        }
        if (!check.finish()) {
            return std::nullopt;
        }
        return document::Document(std::move(text), encoding, check.lineFeeds());
    }

    // UTF-8 when the bytes are valid UTF-8, else Windows-1252. A file holding a NUL byte is
    // no text in either. The bytes go straight into the document's text while they are
    // valid UTF-8; once they are not, what was read is turned into the UTF-8 of its
    // Windows-1252 in memory, and the rest of the file follows through the table.
    std::variant<document::Document, FileError> readBytes() {
        std::string text;
        const auto size = static_cast<std::size_t>(m_file.size());
        text.reserve(size);
        Utf8Check utf8;
        bool isUtf8 = true;
        std::size_t lineFeeds = 0;
        const auto notUtf8 = [&] {
            isUtf8 = false;
            std::string decoded;
            const std::size_t grown = Windows1252Utf8Size(text);
            // Room for the rest of the file, with an eighth more for what its table adds.
            const std::size_t rest = size - std::min(size, text.size());
            decoded.reserve(grown + rest + rest / 8);
            decoded.resize(grown);
            Windows1252ToUtf8(text, decoded.data(), decoded.data() + grown);
            text = std::move(decoded);
        };
        const auto appendWindows1252 = [&text](QByteArrayView piece) {
            const std::size_t begin = text.size();
            text.resize(begin + Windows1252Utf8Size(piece));
            Windows1252ToUtf8(piece, text.data() + begin, text.data() + text.size());
        };
        std::optional<FileError> refused;
        if (!ForEachPiece(m_file, [&](QByteArrayView piece) {
                if (piece.contains('\0')) {
                    refused = Refused(FileErrorKind::NotText);
                    return false;
                }
                lineFeeds += CountLineFeeds(piece);
                if (isUtf8) {
                    text.append(piece.data(), static_cast<std::size_t>(piece.size()));
                    if (!utf8.advance(text)) {
                        notUtf8();
                    }
                } else {
                    appendWindows1252(piece);
                }
                // Known as soon as the lines read so far are too many.
                if (tooLarge(text.size(), lineFeeds)) {
                    refused = TooLarge();
                    return false;
                }
                return true;
            })) {
            return ErrorOf(m_file);
        }
        if (refused) {
            return *refused;
        }
        if (isUtf8 && !utf8.finish(text)) {
            notUtf8();
            if (tooLarge(text.size(), lineFeeds)) {
                return TooLarge();
            }
        }
        return document::Document(std::move(text), isUtf8 ? Encoding::Utf8 : Encoding::Windows1252,
                                  lineFeeds);
    }

    QFile& m_file;
    std::size_t m_maxDocumentBytes;
};

std::variant<TextFile, FileError> Read(const QString& path, std::size_t maxDocumentBytes) {
    // Opened by its own bytes: Qt would read a name that is no UTF-8 as another one.
    const auto native = BytesOfName(path);
    if (!native) {
        return Refused(FileErrorKind::UnencodableName);
    }
    // Opening a FIFO or a device would block or never end; only regular files are read.
    struct stat status {};
    if (::stat(native->constData(), &status) != 0) {
        return SystemError(FileAction::Read, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return SystemError(FileAction::Read, EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        return Refused(FileErrorKind::NotRegularFile);
    }
    // Not blocking either if a FIFO takes the file's place meanwhile.
    const int handle = ::open(native->constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (handle < 0) {
        return SystemError(FileAction::Read, errno);
    }
    QFile file;
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        return ErrorOf(file);
    }
    if (file.size() > kMaxFileSize) {
        return Refused(FileErrorKind::FileTooLarge);
    }
    // Taken before reading: a change while the file is read shows at the next save.
    const auto stamp = StampOf(file);
    if (!stamp) {
        return ErrorOf(file);
    }
    auto read = Reader(file, maxDocumentBytes).read();
    if (auto* error = std::get_if<FileError>(&read)) {
        return std::move(*error);
    }
    // Another program wrote to the file while it was read: what was read may be part old,
    // part new.
    if (StampOf(file) != stamp) {
        return Refused(FileErrorKind::ChangedWhileRead);
    }
    return TextFile{std::get<document::Document>(std::move(read)), *stamp};
}

} // namespace

std::variant<TextFile, FileError> ReadTextFile(const QString& path, std::size_t maxDocumentBytes) {
    try {
        return Read(path, maxDocumentBytes);
    } catch (const std::bad_alloc&) {
        return Refused(FileErrorKind::OutOfMemory);
    }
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
