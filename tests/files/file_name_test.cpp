// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_name.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "failure.h"
#include "qt_print.h"

#include "files/loading.h"

namespace files {
namespace {

// Takes file names that need not be UTF-8 from bytes to a QString and back without losing a byte.
// NameFromBytes and BytesOfName are the two directions, and ShownName gives a readable form that
// cannot be turned back. The later tests carry such a name through a URL and use it to open a real
// file.
TEST(FileName, EveryNameComesBackByteForByte) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown; // as a person reads it
    } cases[] = {
        {"ASCII", "film.srt", QStringLiteral("film.srt")},
        {"UTF-8 of two, three and four bytes", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80.srt",
         QStringLiteral("café — \U0001F600.srt")},
        {"a Latin-1 byte", "caf\xE9.srt", QStringLiteral("caf\uFFFD.srt")},
        {"a sequence cut short", "a\xC3", QStringLiteral("a\uFFFD")},
        {"a lead byte before ASCII", "\xE2\x80x", QStringLiteral("\uFFFD\uFFFDx")},
        {"an overlong slash", "\xC0\xAF", QStringLiteral("\uFFFD\uFFFD")},
        {"an encoded surrogate", "\xED\xA0\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD")},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")},
        {"U+FFFD itself", "\xEF\xBF\xBD", QStringLiteral("\uFFFD")},
    };
    for (const auto& c : cases) {
        const QString name = NameFromBytes(c.bytes);
        // Starts from the name, not from its shown form: a Latin-1 E9 and a stray C3 are both
        // shown as U+FFFD, which no longer tells them apart.
        EXPECT_EQ(BytesOfName(name), c.bytes) << c.name;
        // Each byte that cannot be read gets a mark of its own, so E2 80 before "x" shows two.
        EXPECT_EQ(ShownName(name), c.shown) << c.name;
        // Valid UTF-8 is read exactly as Qt reads it.
        if (!c.shown.contains(QChar::ReplacementCharacter) || c.bytes == "\xEF\xBF\xBD") {
            EXPECT_EQ(name, QString::fromUtf8(c.bytes)) << c.name;
        }
    }
    // A surrogate that stands for no byte has no name's bytes.
    EXPECT_EQ(BytesOfName(QString(QChar(0xD800))), std::nullopt);
    EXPECT_EQ(BytesOfName(QString(QChar(0xDC7F))), std::nullopt);
}

TEST(FileName, AUrlKeepsThePercentEncodedBytes) {
    // E9 alone is no UTF-8, so decoding the URL to text first would lose it.
    EXPECT_EQ(BytesOfName(PathOfUrl(QUrl(QStringLiteral("file:///tmp/caf%E9.srt")))),
              "/tmp/caf\xE9.srt");
    // A percent sign, "#" and "?" have a meaning in URLs and must come back as plain characters of
    // the path.
    for (const QString& path : {QStringLiteral("/tmp/café 100%.srt"), QStringLiteral("/a#b?c")}) {
        EXPECT_EQ(PathOfUrl(QUrl::fromLocalFile(path)), path);
    }
}

TEST(ReadTextFile, ReadsAFileWhoseNameIsNoUtf8) {
    QTemporaryDir dir;
    // The byte is appended after encoding the folder, and fopen takes the bytes as they are, so
    // the file's name does not depend on the code under test.
    const QByteArray native = QFile::encodeName(dir.path()) + "/caf\xE9.srt";
    FILE* stream = std::fopen(native.constData(), "wb");
    ASSERT_NE(stream, nullptr);
    std::fputs("1\r\n", stream);
    std::fclose(stream);
    const auto read = ReadTextFile(NameFromBytes(native));
    ASSERT_EQ(FailureOf(read), std::nullopt);
    EXPECT_EQ(std::get<TextFile>(read).document[0], "1");
    // Qt's own reading of the name is another file, which does not exist.
    EXPECT_EQ(FailureOf(ReadTextFile(QFile::decodeName(native))), SystemFailure(ENOENT));
}

} // namespace
} // namespace files
