// SPDX-License-Identifier: GPL-3.0-or-later
// File names as the system keeps them: bytes, UTF-8 by custom but not always. In a QString, a
// byte that is no part of valid UTF-8 stands as the lone surrogate U+DC80..U+DCFF of its value,
// so that every name read from the system goes back to it byte for byte.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace files {

QString NameFromBytes(QByteArrayView bytes);
// Nothing when the name holds a surrogate that stands for no byte.
std::optional<QByteArray> BytesOfName(QStringView name);

// The local file that a file: URL names, its percent-encoded bytes kept.
QString PathOfUrl(const QUrl& url);

// The name for a person to read: a byte that is no UTF-8 shows as U+FFFD.
QString ShownName(QStringView name);

} // namespace files
