// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_name.h"

#include <cstdint>
#include <string_view>

#include "document/utf8.h"

namespace files {
namespace {

// Converts file names between raw bytes and QString, carrying each byte that does not decode as
// one lone surrogate. NameFromBytes puts these units in and BytesOfName turns them back into
// bytes; PathOfUrl builds on the first. ShownName overwrites them for display, so a name it
// changed no longer leads back to its file.
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool IsEscape(char16_t unit) {
    return unit >= kFirstEscape && unit <= kLastEscape;
}

} // namespace

QString NameFromBytes(QByteArrayView bytes) {
    QString name;
    name.reserve(bytes.size());
    const std::string_view text(bytes.data(), static_cast<std::size_t>(bytes.size()));
    std::size_t run = 0; // where the valid UTF-8 not yet decoded starts
    for (std::size_t i = 0; i < text.size();) {
        if (const auto c = document::CharacterAt(text, i); c.code != document::kNoCharacter) {
            i += c.length;
            continue;
        }
        name += QString::fromUtf8(text.substr(run, i - run));
        // Byte 0xE9 becomes U+DCE9, which BytesOfName turns back into 0xE9.
        name += QChar(char16_t(0xDC00 + static_cast<std::uint8_t>(text[i])));
        run = ++i;
    }
    name += QString::fromUtf8(text.substr(run));
    return name;
}

std::optional<QByteArray> BytesOfName(QStringView name) {
    QByteArray bytes;
    qsizetype run = 0; // where the characters not yet encoded start
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // A proper pair is stepped over whole; otherwise the low half of U+1F480, which is U+DC80,
        // would be taken for an escaped byte.
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i;
        } else if (IsEscape(unit)) {
            bytes += name.sliced(run, i - run).toUtf8();
            bytes += static_cast<char>(unit - 0xDC00);
            run = i + 1;
        } else if (QChar::isSurrogate(unit)) {
            return std::nullopt;
        }
    }
    bytes += name.sliced(run).toUtf8();
    return bytes;
}

QString PathOfUrl(const QUrl& url) {
    // The fully encoded path is ASCII, so toLatin1 loses nothing, and a lone %E9 ends up as
    // U+DCE9.
    const QString path =
        NameFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    // A host is a network share, written as Qt writes one.
    return url.host().isEmpty() ? path : QStringLiteral("//") + url.host() + path;
}

QString ShownName(QStringView name) {
    QString shown = name.toString();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i;
        } else if (IsEscape(shown[i].unicode())) {
            // One unit replaces one, so the size and the index stay right.
            shown[i] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

} // namespace files
