// The encodings a text file is read and written in, and how one is chosen.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace files {

enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Windows1252 };

// How much of a file is read at a time.
constexpr qint64 kReadChunk = qint64(1) << 20;

// Calls consume with each piece of the file from its start, until it returns false; false
// when reading fails.
bool ForEachPiece(QIODevice& file, const std::function<bool(const QByteArray&)>& consume);

// UTF-16 when the file begins with its byte-order mark and decodes cleanly, else UTF-8 when
// its bytes are valid UTF-8 (plain ASCII included), else Windows-1252. Reads the file from
// its start in pieces; nothing when reading fails.
std::optional<Encoding> DetectEncoding(QIODevice& file);

// A byte-order mark is decoded into U+FEFF and encoded back from it, never added or dropped.
QStringDecoder DecoderFor(Encoding encoding);
QStringEncoder EncoderFor(Encoding encoding);

// One piece of a file at a time. Windows-1252 agrees with Latin-1 but for 80 to 9F, so a
// piece without those takes Qt's much faster Latin-1 conversion.
QString DecodePiece(QStringDecoder& decoder, Encoding encoding, QByteArrayView piece);
QByteArray EncodePiece(QStringEncoder& encoder, Encoding encoding, const QString& text);

// Qt's own conversion drops a leading byte-order mark; this one keeps it.
QString FromUtf8(std::string_view text);

} // namespace files
