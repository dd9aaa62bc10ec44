#include "files/encoding.h"

#include <algorithm>
#include <utility>

#include <QByteArray>

namespace files {
namespace {

constexpr auto kKeepBom = QStringConverter::Flag::ConvertInitialBom;

QStringConverter::Encoding QtEncoding(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16LittleEndian:
        return QStringConverter::Utf16LE;
    case Encoding::Utf16BigEndian:
        return QStringConverter::Utf16BE;
    default:
        return QStringConverter::Utf8;
    }
}

std::optional<bool> DecodesCleanly(QIODevice& file, Encoding encoding) {
    if (file.size() % 2 != 0) {
        return false;
    }
    auto decoder = DecoderFor(encoding);
    const bool read = ForEachPiece(file, [&decoder](const QByteArray& piece) {
        (void)QString(decoder.decode(piece));
        return !decoder.hasError();
    });
    return read ? std::optional(!decoder.hasError()) : std::nullopt;
}

std::optional<bool> IsValidUtf8(QIODevice& file) {
    // Checked up to the last LF read so far: an LF byte never stands inside a UTF-8
    // sequence, so what follows it waits for the next piece.
    QByteArray rest;
    bool valid = true;
    const bool read = ForEachPiece(file, [&](const QByteArray& piece) {
        rest += piece;
        const qsizetype end = rest.lastIndexOf('\n') + 1;
        valid = QByteArrayView(rest).first(end).isValidUtf8();
        rest.remove(0, end);
        return valid;
    });
    if (!read) {
        return std::nullopt;
    }
    return valid && QByteArrayView(rest).isValidUtf8();
}

} // namespace

bool ForEachPiece(QIODevice& file, const std::function<bool(const QByteArray&)>& consume) {
    if (!file.seek(0)) {
        return false;
    }
    while (!file.atEnd()) {
        const QByteArray piece = file.read(kReadChunk);
        if (piece.isEmpty()) {
            return false;
        }
        if (!consume(piece)) {
            break;
        }
    }
    return true;
}

std::optional<Encoding> DetectEncoding(QIODevice& file) {
    if (!file.seek(0)) {
        return std::nullopt;
    }
    const QByteArray start = file.peek(2);
    for (const auto& [bom, encoding] : {std::pair{"\xFF\xFE", Encoding::Utf16LittleEndian},
                                        std::pair{"\xFE\xFF", Encoding::Utf16BigEndian}}) {
        if (start == bom) {
            const auto clean = DecodesCleanly(file, encoding);
            if (!clean) {
                return std::nullopt;
            }
            if (*clean) {
                return encoding;
            }
        }
    }
    const auto utf8 = IsValidUtf8(file);
    if (!utf8) {
        return std::nullopt;
    }
    return *utf8 ? Encoding::Utf8 : Encoding::Windows1252;
}

QStringDecoder DecoderFor(Encoding encoding) {
    if (encoding == Encoding::Windows1252) {
        return QStringDecoder("windows-1252", kKeepBom);
    }
    return QStringDecoder(QtEncoding(encoding), kKeepBom);
}

QStringEncoder EncoderFor(Encoding encoding) {
    if (encoding == Encoding::Windows1252) {
        return QStringEncoder("windows-1252", kKeepBom);
    }
    return QStringEncoder(QtEncoding(encoding), kKeepBom);
}

QString DecodePiece(QStringDecoder& decoder, Encoding encoding, QByteArrayView piece) {
    const bool latin1 =
        encoding == Encoding::Windows1252 && std::none_of(piece.begin(), piece.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0x80 && byte <= 0x9F;
        });
    return latin1 ? QString::fromLatin1(piece) : QString(decoder.decode(piece));
}

QByteArray EncodePiece(QStringEncoder& encoder, Encoding encoding, const QString& text) {
    const bool latin1 =
        encoding == Encoding::Windows1252 && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() < 0x80 || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF);
        });
    return latin1 ? text.toLatin1() : QByteArray(encoder.encode(text));
}

QString FromUtf8(std::string_view text) {
    auto decoder = QStringDecoder(QStringConverter::Utf8, kKeepBom);
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace files
