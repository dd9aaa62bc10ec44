// SPDX-License-Identifier: GPL-3.0-or-later
// Texts taken from any bytes, written as a language file by Qt's own encoders in one of the
// encodings a user may save it in, must read back as those texts, line n as text n.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include "fuzz_files.h"
#include "texts/interface_texts.h"

namespace {

struct Written {
    QByteArray bytes;
    bool bom;
};

// The texts in the encoding that the first byte picks; nothing when they cannot be written
// in it so that it is recognised.
std::optional<Written> Encode(const QString& joined, std::uint8_t choice) {
    switch (choice % 6) {
    case 0:
        return Written{joined.toUtf8(), false};
    case 1:
        return Written{"\xEF\xBB\xBF" + joined.toUtf8(), true};
    case 2:
        return Written{"\xFF\xFE" + QStringEncoder(QStringConverter::Utf16LE).encode(joined), true};
    case 3:
        return Written{"\xFE\xFF" + QStringEncoder(QStringConverter::Utf16BE).encode(joined), true};
    case 4:
        return Written{QByteArray("\xFF\xFE\0\0", 4) +
                           QStringEncoder(QStringConverter::Utf32LE).encode(joined),
                       true};
    default: {
        // Latin-1 is Windows-1252 outside bytes 80 to 9F; bytes that are valid UTF-8 would
        // rightly be read as UTF-8.
        for (const QChar c : joined) {
            if (c.unicode() > 0xFF || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) {
                return std::nullopt;
            }
        }
        const QByteArray latin1 = joined.toLatin1();
        if (QByteArrayView(latin1).isValidUtf8()) {
            return std::nullopt;
        }
        return Written{latin1, false};
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // A text holds no line end and no NUL; everything else goes.
    QString all = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1,
                                    static_cast<qsizetype>(size - 1));
    all.remove(u'\r');
    all.remove(QChar(u'\0'));
    const QStringList texts = all.split(u'\n');
    QString joined = texts.join(u'\n');
    if (data[0] & 0x80) {
        joined += u'\n';
    }
    const auto written = Encode(joined, data[0]);
    if (!written) {
        return 0;
    }
    const QString path = fuzz::WriteScratch(QStringLiteral("varnoli.ini"), written->bytes);
    const auto read = texts::ReadLanguageFile(path);
    if (!read) {
        std::abort();
    }
    // A byte-order mark is kept in front of the first text, as the loader keeps it.
    const auto expected = [&](qsizetype index) {
        const QString text = index < texts.size() ? texts[index] : QString();
        return index == 0 && written->bom ? QChar(0xFEFF) + text : text;
    };
    const QString got[] = {read->dropPrompt,  read->calibrateButton, read->saveButton,
                           read->mensajes[0], read->mensajes[1],     read->mensajes[2],
                           read->optionItem};
    for (qsizetype i = 0; i < qsizetype(std::size(got)); ++i) {
        if (got[i] != expected(i)) {
            std::abort();
        }
    }
    return 0;
}
