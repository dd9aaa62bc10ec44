#include "files/saving.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qt_print.h"

#include "files/loading.h"

namespace files {
namespace {

using Lines = std::vector<std::string>;

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Loads a file and saves it under the name its own path suggests, as the window does.
QByteArray LoadAndSave(const QString& path) {
    const auto read = ReadTextFile(path);
    const auto& file = std::get<TextFile>(read);
    const SaveName name = DeriveSaveName(path, QStringLiteral("txt"));
    const auto target = JoinSavePath(name.folder, name.baseName, name.extension);
    EXPECT_EQ(target, path);
    EXPECT_FALSE(WriteTextFile(file.lines, *target, file.encoding).has_value());
    return ReadBytes(path);
}

TEST(WriteTextFile, EndsEveryLineWithCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.srt"));
    const struct {
        Lines lines;
        QByteArray bytes;
    } cases[] = {
        {{}, ""},
        {{"1"}, "1\r\n"},
        {{"1", "", "\u00A1Hola!"}, "1\r\n\r\n\xC2\xA1Hola!\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(WriteTextFile(c.lines, path, Encoding::Utf8).has_value());
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
    EXPECT_FALSE(WriteTextFile({"\u00A1Hola!"}, path, Encoding::Windows1252).has_value());
    EXPECT_EQ(ReadBytes(path), "\xA1Hola!\r\n");
}

TEST(WriteTextFile, GivesBackTheBytesOfEveryCrLfFile) {
    QTemporaryDir dir;
    // Every byte value, the five that Windows-1252 leaves undefined included.
    QByteArray allBytes;
    for (int value = 0; value < 256; ++value) {
        if (value != '\n') {
            allBytes.append(static_cast<char>(value));
        }
    }
    allBytes.append("\r\n");
    const QString all = dir.filePath(QStringLiteral("all-bytes.srt"));
    WriteBytes(all, allBytes);
    EXPECT_EQ(LoadAndSave(all), allBytes);

    for (const char* name : {"fr-cp1252-crlf-film.srt", "capability-tester-utf8-bom-crlf.srt",
                             "cr-only-line-ends.srt"}) {
        const QString copy = dir.filePath(QString::fromUtf8(name));
        const QByteArray original = ReadBytes(QStringLiteral(VARNOLI_CORPUS_DIR "/") + name);
        WriteBytes(copy, original);
        EXPECT_EQ(LoadAndSave(copy), original) << name;
    }
}

TEST(WriteTextFile, SavesUtf16BackAsUtf16) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("utf16.srt"));
    WriteBytes(copy, ReadBytes(QStringLiteral(VARNOLI_CORPUS_DIR "/utf16le-bom-no-final-eol.srt")));
    const auto before = std::get<TextFile>(ReadTextFile(copy));
    const QByteArray saved = LoadAndSave(copy);
    EXPECT_TRUE(saved.startsWith("\xFF\xFE"
                                 "1\0\r\0\n\0"));
    const auto after = std::get<TextFile>(ReadTextFile(copy));
    EXPECT_EQ(after.encoding, Encoding::Utf16LittleEndian);
    EXPECT_EQ(after.lines, before.lines);
}

TEST(WriteTextFile, AFailedSaveLeavesTheTargetAsItWas) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Film.srt"));
    WriteBytes(target, "old\r\n");

    // A character Windows-1252 cannot hold is not written as something else.
    EXPECT_TRUE(WriteTextFile({"\u65E5\u672C"}, target, Encoding::Windows1252).has_value());
    EXPECT_EQ(ReadBytes(target), "old\r\n");

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.srt")));
    EXPECT_TRUE(WriteTextFile({"x"}, dir.filePath(QStringLiteral("folder.srt")), Encoding::Utf8)
                    .has_value());
    EXPECT_TRUE(WriteTextFile({"x"}, dir.filePath(QStringLiteral("gone/Film.srt")), Encoding::Utf8)
                    .has_value());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Film.srt")});
}

TEST(WriteTextFile, KeepsPermissionsAndRefusesAReadOnlyTarget) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Film.srt"));
    WriteBytes(target, "old\r\n");
    const QByteArray nativePath = QFile::encodeName(target);
    ASSERT_EQ(chmod(nativePath.constData(), 0640), 0);
    EXPECT_FALSE(WriteTextFile({"new"}, target, Encoding::Utf8).has_value());
    struct stat status {};
    ASSERT_EQ(stat(nativePath.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, for whom no file is read-only";
    }
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner));
    EXPECT_TRUE(WriteTextFile({"newer"}, target, Encoding::Utf8).has_value());
    EXPECT_EQ(ReadBytes(target), "new\r\n");
}

TEST(JoinSavePath, JoinsUnchangedAndRefusesSeparatorsAndNul) {
    EXPECT_EQ(JoinSavePath("/Subs/", "Film", "srt"), "/Subs/Film.srt");
    EXPECT_EQ(JoinSavePath("", QStringLiteral("Subtítulos"), "txt"),
              QStringLiteral("Subtítulos.txt"));
    EXPECT_EQ(JoinSavePath("/Subs/", "", "srt"), "/Subs/.srt");
    EXPECT_EQ(JoinSavePath("/Subs/", " Film ", ""), "/Subs/ Film .");
    EXPECT_FALSE(JoinSavePath("/Subs/", "../Film", "srt").has_value());
    EXPECT_FALSE(JoinSavePath("/Subs/", "Film", "s/t").has_value());
    EXPECT_FALSE(JoinSavePath("/Subs/", QString(QChar(0)) + "x", "srt").has_value());
}

} // namespace
} // namespace files
