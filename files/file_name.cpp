// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_name.h"

#include <cstdint>

namespace files {
namespace {

constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool IsEscape(char16_t unit) {
    return unit >= kFirstEscape && unit <= kLastEscape;
}

// The length of the valid UTF-8 sequence at the start of bytes, or 0.
qsizetype SequenceLength(QByteArrayView bytes) {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    qsizetype length = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (qsizetype i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (next & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return value >= least && value <= 0x10FFFF && !surrogate ? length : 0;
}

} // namespace

QString NameFromBytes(QByteArrayView bytes) {
    QString name;
    name.reserve(bytes.size());
    qsizetype run = 0; // where the valid UTF-8 not yet decoded starts
    for (qsizetype i = 0; i < bytes.size();) {
        if (const qsizetype length = SequenceLength(bytes.sliced(i))) {
            i += length;
            continue;
        }
        name += QString::fromUtf8(bytes.sliced(run, i - run));
        name += QChar(char16_t(0xDC00 + static_cast<std::uint8_t>(bytes[i])));
        run = ++i;
    }
    name += QString::fromUtf8(bytes.sliced(run));
    return name;
}

std::optional<QByteArray> BytesOfName(QStringView name) {
    QByteArray bytes;
    qsizetype run = 0; // where the characters not yet encoded start
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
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
            shown[i] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

} // namespace files
