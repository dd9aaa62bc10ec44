#include "files/loading.h"

#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qt_print.h"
#include <sys/stat.h>

namespace files {
namespace {

using Lines = std::vector<std::string>;

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(ReadTextFile, SplitsLinesAndChoosesTheEncoding) {
    struct Case {
        const char* name;
        QByteArray bytes;
        Lines lines;
        Encoding encoding;
    };
    using namespace Qt::Literals::StringLiterals;
    const Case cases[] = {
        {"empty file", ""_ba, {}, Encoding::Utf8},
        {"CR LF", "1\r\nHola\r\n"_ba, {"1", "Hola"}, Encoding::Utf8},
        {"no final line end", "1\r\nHola"_ba, {"1", "Hola"}, Encoding::Utf8},
        {"LF", "1\nHola\n"_ba, {"1", "Hola"}, Encoding::Utf8},
        {"only one CR belongs to the line end", "a\r\r\nb"_ba, {"a\r", "b"}, Encoding::Utf8},
        {"a lone CR stays in the line", "a\rb\n"_ba, {"a\rb"}, Encoding::Utf8},
        {"a final lone CR stays", "a\r"_ba, {"a\r"}, Encoding::Utf8},
        {"blank lines", "\n\na\n\n"_ba, {"", "", "a", ""}, Encoding::Utf8},
        {"spaces and tabs kept", " \ta \r\n"_ba, {" \ta "}, Encoding::Utf8},
        {"UTF-8 byte-order mark kept",
         "\xEF\xBB\xBF"
         "1\r\n"_ba,
         {"\uFEFF1"},
         Encoding::Utf8},
        {"UTF-8 text", "\xC2\xA1Hola!\n"_ba, {"\u00A1Hola!"}, Encoding::Utf8},
        {"NUL bytes", QByteArray("a\0b\n", 4), {std::string("a\0b", 3)}, Encoding::Utf8},
        {"Windows-1252",
         "\xA1Hola!\r\n\xBFQu\xE9?"_ba,
         {"\u00A1Hola!", "\u00BFQu\u00E9?"},
         Encoding::Windows1252},
        {"Windows-1252 euro", "\x80 5\n"_ba, {"\u20AC 5"}, Encoding::Windows1252},
        {"invalid UTF-8", "\xC3(\n"_ba, {"\u00C3("}, Encoding::Windows1252},
        {"UTF-16 LE",
         QByteArray("\xFF\xFE"
                    "1\0\r\0\n\0\xA1\0!\0",
                    12),
         {"\uFEFF1", "\u00A1!"},
         Encoding::Utf16LittleEndian},
        {"UTF-16 BE",
         QByteArray("\xFE\xFF\0"
                    "1\0\n\0"
                    "2",
                    8),
         {"\uFEFF1", "2"},
         Encoding::Utf16BigEndian},
        {"odd UTF-16 is no UTF-16",
         QByteArray("\xFF\xFE"
                    "1\0"
                    "2",
                    5),
         {std::string("\xC3\xBF\xC3\xBE"
                      "1\0"
                      "2",
                      7)},
         Encoding::Windows1252},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const auto read = ReadTextFile(WriteFile(dir, QStringLiteral("case"), c.bytes));
        const auto* file = std::get_if<TextFile>(&read);
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(file->lines, c.lines) << c.name;
        EXPECT_EQ(file->encoding, c.encoding) << c.name;
    }
}

TEST(ReadTextFile, ReadsTheRealUtf16File) {
    const auto read = ReadTextFile(VARNOLI_CORPUS_DIR "/utf16le-bom-no-final-eol.srt");
    const auto* file = std::get_if<TextFile>(&read);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->encoding, Encoding::Utf16LittleEndian);
    ASSERT_GE(file->lines.size(), 2u);
    EXPECT_EQ(file->lines[0], "\uFEFF"
                              "1");
    EXPECT_EQ(file->lines[1].substr(13, 3), "-->");
}

TEST(ReadTextFile, RefusesWhatIsNoReadableRegularFile) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile large(dir.filePath(QStringLiteral("large.srt")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(kMaxFileSize + 1)); // sparse: takes no room on disk
    large.close();

    const struct {
        QString path;
        QString description;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.srt")), QStringLiteral("No such file or directory.")},
        {dir.filePath(QStringLiteral("no/such/folder.srt")),
         QStringLiteral("No such file or directory.")},
        {dir.path(), QStringLiteral("file to open is a directory.")},
        {fifo, QStringLiteral("No es un archivo normal.")},
        {QStringLiteral("/dev/zero"), QStringLiteral("No es un archivo normal.")},
        {large.fileName(), QStringLiteral("El archivo es demasiado grande (más de 1 GiB).")},
    };
    for (const auto& c : cases) {
        const auto read = ReadTextFile(c.path);
        const auto* error = std::get_if<FileError>(&read);
        ASSERT_NE(error, nullptr) << c.path.toStdString();
        EXPECT_EQ(error->description, c.description) << c.path.toStdString();
    }
}

TEST(DeriveSaveName, SplitsFolderBaseNameAndExtension) {
    const struct {
        const char* path;
        const char* folder;
        const char* baseName;
        const char* extension;
    } cases[] = {
        {"/Subs/Film.srt", "/Subs/", "Film", "srt"},
        {"/Subs/Film.part1.sub", "/Subs/", "Film.part1", "sub"},
        {"/D/Film.", "/D/", "Film", ""},
        {"/D/.srt", "/D/", "", "srt"},
        {"Film.srt", "", "Film", "srt"},
        {"/D/README", "/D/", "README", "txt"},
        {"/D/Film.subrip", "/D/", "Film.subrip", "txt"},
        {"/D/Pel\u00EDcula.srt", "/D/", "Pel\u00EDcula", "srt"},
        {"/D/dir.v2/Film", "/D/dir.v2/", "Film", "txt"},
    };
    for (const auto& c : cases) {
        const SaveName name = DeriveSaveName(QString::fromUtf8(c.path), QStringLiteral("txt"));
        EXPECT_EQ(name.folder, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(name.baseName, QString::fromUtf8(c.baseName)) << c.path;
        EXPECT_EQ(name.extension, QString::fromUtf8(c.extension)) << c.path;
    }
}

} // namespace
} // namespace files
