// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/loading.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "document_lines.h"
#include "failure.h"
#include "qt_print.h"

#include "files/encoding.h"

namespace files {
namespace {

using Lines = std::vector<std::string>;

// Feeds raw bytes to ReadTextFile and compares the lines, the encoding or the refusal that comes
// back, then tests the Windows-1252 conversions and the splitting of a path into a save name.
// WriteFile puts the bytes into a temporary folder and has closed the file when it returns, so a
// read that follows finds all of them. The result of a read is a variant of TextFile and
// FileError, which LinesOf and FailureOf turn into values that can be compared. One test lets a
// second thread write while the first one reads.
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
        // UTF-8 whatever the file's encoding: the single byte A1 of a Windows-1252 file is
        // expected as the two bytes of U+00A1.
        Lines lines;
        Encoding encoding;
    };
    using namespace Qt::Literals::StringLiterals;
    // Some literals are split because a hexadecimal escape takes in all hex digits after it, so
    // "\xBF" directly before "1" would be one escape. Those built with QByteArray and NUL bytes
    // give their length, as the array would otherwise end at the first NUL.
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
        {"Windows-1252",
         "\xA1Hola!\r\n\xBFQu\xE9?"_ba,
         {"\u00A1Hola!", "\u00BFQu\u00E9?"},
         Encoding::Windows1252},
        {"Windows-1252 euro", "\x80 5\n"_ba, {"\u20AC 5"}, Encoding::Windows1252},
        {"Windows-1252 undefined bytes",
         "\x81\x8D\x8F\x90\x9D"_ba,
         {"\u0081\u008D\u008F\u0090\u009D"},
         Encoding::Windows1252},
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
        {"UTF-32 LE",
         QByteArray("\xFF\xFE\0\0"
                    "1\0\0\0\n\0\0\0\xA1\0\0\0\x00\xF6\x01\0",
                    20),
         {"\uFEFF1", "\u00A1\U0001F600"},
         Encoding::Utf32LittleEndian},
        {"UTF-32 BE",
         QByteArray("\0\0\xFE\xFF\0\0\0"
                    "1\0\0\0\r\0\0\0\n",
                    16),
         {"\uFEFF1"},
         Encoding::Utf32BigEndian},
        {"UTF-16 LE beginning with U+0000 is no UTF-32",
         QByteArray("\xFF\xFE\0\0"
                    "1\0",
                    6),
         {std::string("\uFEFF\0"
                      "1",
                      5)},
         Encoding::Utf16LittleEndian},
        {"a UTF-16 mark before bytes that are no UTF-16",
         "\xFF\xFE\x41\xDCxy"_ba,
         {"\u00FF\u00FEA\u00DCxy"},
         Encoding::Windows1252},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // Each case writes the same file again; opening it for writing empties it, so nothing of a
        // longer case before it remains.
        const auto read = ReadTextFile(WriteFile(dir, QStringLiteral("case"), c.bytes));
        // Points into read, which therefore has to stay alive as long as file is used.
        const auto* file = std::get_if<TextFile>(&read);
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(LinesOf(file->document), c.lines) << c.name;
        // FF FE 00 00 can be the mark of UTF-32 or a UTF-16 mark before U+0000. The case of six
        // bytes settles it, since UTF-32 comes in fours. In the last case the unit DC41 is a
        // surrogate without its partner, so the bytes are no UTF-16 and are read as Windows-1252,
        // mark included.
        EXPECT_EQ(file->document.encoding(), c.encoding) << c.name;
    }
}

TEST(ReadTextFile, ReadsTheRealUtf16File) {
    const auto read = ReadTextFile(VARNOLI_CORPUS_DIR "/utf16le-bom-no-final-eol.srt");
    const auto* file = std::get_if<TextFile>(&read);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->document.encoding(), Encoding::Utf16LittleEndian);
    // The lines below index the first two lines.
    ASSERT_GE(file->document.size(), 2u);
    EXPECT_EQ(file->document[0], "\uFEFF"
                                 "1");
    // The arrow follows a time of 12 characters and a space, so it starts at column 13.
    EXPECT_EQ(file->document[1].substr(13, 3), "-->");
}

TEST(ReadTextFile, RefusesWhatIsNoReadableRegularFile) {
    const Failure kNoText{FileErrorKind::NotText};
    const Failure kNotRegular{FileErrorKind::NotRegularFile};
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a reader
    // that did not refuse it could hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile large(dir.filePath(QStringLiteral("large.srt")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte more than kMaxFileSize has to be enough for a refusal.
    ASSERT_TRUE(large.resize(kMaxFileSize + 1)); // sparse: takes no room on disk
    large.close();

    const QString loop = dir.filePath(QStringLiteral("loop.srt"));
    // The link names itself, so following it never ends and the system gives ELOOP.
    ASSERT_EQ(symlink("loop.srt", QFile::encodeName(loop).constData()), 0);

    // The files named through WriteFile are made while this table is built, before the first read.
    // ENOTDIR comes from using large.srt as a folder, and ENAMETOOLONG from 256 characters where
    // Linux file systems commonly allow 255 bytes.
    const struct {
        QString path;
        Failure failure;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.srt")), SystemFailure(ENOENT)},
        {dir.filePath(QStringLiteral("no/such/folder.srt")), SystemFailure(ENOENT)},
        {large.fileName() + QStringLiteral("/film.srt"), SystemFailure(ENOTDIR)},
        {dir.path(), SystemFailure(EISDIR)},
        {loop, SystemFailure(ELOOP)},
        {dir.filePath(QString(256, u'a')), SystemFailure(ENAMETOOLONG)},
        {fifo, kNotRegular},
        {QStringLiteral("/dev/zero"), kNotRegular},
        {large.fileName(), {FileErrorKind::FileTooLarge}},
        // NUL bytes: UTF-16 without its mark, UTF-16 of odd length, a lone surrogate, binaries.
        {WriteFile(dir, "nomark.srt", QByteArray("1\0\r\0\n\0", 6)), kNoText},
        {WriteFile(dir, "odd.srt",
                   QByteArray("\xFF\xFE"
                              "1\0\n",
                              5)),
         kNoText},
        {WriteFile(dir, "lone.srt",
                   QByteArray("\xFF\xFE"
                              "1\0\x00\xD8\n\0",
                              8)),
         kNoText},
        {WriteFile(dir, "nul.srt", QByteArray("1\r\n\0", 4)), kNoText},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureOf(ReadTextFile(c.path)), c.failure) << c.path.toStdString();
    }
}

TEST(ReadTextFile, RefusesADocumentThatWouldNotFitInMemory) {
    QTemporaryDir dir;
    // 1,000 empty lines cost 8,000 bytes of line table, though the file is only 1,000 bytes.
    const QString path = WriteFile(dir, QStringLiteral("lines.srt"), QByteArray(1000, '\n'));
    EXPECT_EQ(FailureOf(ReadTextFile(path, 4000)), Failure{FileErrorKind::DocumentTooLarge});
    // By the same figures, text and table come to 9,000 bytes, which fits.
    const auto read = ReadTextFile(path, 10'000);
    ASSERT_TRUE(std::holds_alternative<TextFile>(read));
    EXPECT_EQ(std::get<TextFile>(read).document.size(), 1000u);
}

// Another program appends to the file all along: what was read is neither the old file nor
// the new one, and must be refused. The writer runs on its own thread, so one reading in a
// few may slip between two of its writes; none may be taken as the file.
TEST(ReadTextFile, RefusesAFileThatChangesWhileItIsRead) {
    QTemporaryDir dir;
    // The beginning decides the encoding: E9 before a line end is no UTF-8 and leads to
    // Windows-1252, while FF FE is the mark of UTF-16. Both ways of reading must notice the
    // change.
    for (const QByteArray& first : {QByteArray("\xE9\n"), QByteArray("\xFF\xFE")}) {
        QByteArray bytes = first;
        // 4 MiB make a read long enough for the writer, which pauses about 50 microseconds, to
        // append during it.
        bytes += first.startsWith("\xFF") ? QByteArray(4 << 20, 'a') : QByteArray(4 << 20, '\n');
        const QString path = WriteFile(dir, QStringLiteral("growing.srt"), bytes);
        std::atomic<bool> done = false;
        std::thread writer([&] {
            std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "ab");
            while (!done) {
                // Two bytes at a time keep the length even, so the UTF-16 file is not refused
                // merely for half a unit at its end.
                std::fputs("aa", file);
                // Without the flush the bytes would wait in the stream's buffer and the file would
                // not grow.
                std::fflush(file);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            std::fclose(file);
        });
        int refused = 0;
        // Ends at the first refusal; 50 rounds allow for reads that fall between two writes.
        for (int round = 0; round < 50 && refused == 0; ++round) {
            refused += std::holds_alternative<FileError>(ReadTextFile(path)) ? 1 : 0;
        }
        // Has to come before join, which would otherwise wait for ever. Nothing between the
        // thread's start and here may leave the test early, because destroying a thread that was
        // not joined ends the program.
        done = true;
        writer.join();
        EXPECT_GT(refused, 0) << first.toHex().toStdString();
    }
}

TEST(Windows1252, MapsEveryByteAsQtsConverterDoesAndBack) {
    for (int value = 1; value < 256; ++value) {
        const QByteArray byte(1, static_cast<char>(value));
        // Three bytes are the most that a Windows-1252 character takes in UTF-8, as the euro does
        // with E2 82 AC.
        char utf8[3];
        const char* end = Windows1252ToUtf8(byte, utf8, utf8 + sizeof utf8);
        ASSERT_NE(end, nullptr) << value;
        const std::string_view text(utf8, static_cast<std::size_t>(end - utf8));
        // A new decoder for each byte, so that no state carries over from the one before.
        auto decoder = QStringDecoder("windows-1252");
        EXPECT_EQ(FromUtf8(text), QString(decoder.decode(byte))) << value;
        EXPECT_EQ(Windows1252Utf8Size(byte), text.size()) << value;
        char back[3];
        // The end returned must be one past the first byte: each character goes back to a single
        // byte.
        ASSERT_EQ(Utf8ToWindows1252(text, back, back + sizeof back), back + 1) << value;
        EXPECT_EQ(back[0], byte[0]) << value;
    }
    char out[8];
    EXPECT_EQ(Windows1252ToUtf8("\x80", out, out + 2), nullptr); // the euro takes three bytes
    // Windows-1252 has no such character, so the conversion fails and puts nothing in its place.
    EXPECT_EQ(Utf8ToWindows1252("\u65E5", out, out + sizeof out), nullptr);
    // Byte 80 is the euro, so U+0080 has no byte to go to. U+0081 does go back to 81, a byte that
    // Windows-1252 leaves undefined, as the loop above shows.
    EXPECT_EQ(Utf8ToWindows1252("\u0080", out, out + sizeof out), nullptr);
}

TEST(DeriveSaveName, SplitsFolderBaseNameAndExtension) {
    // A final dot gives an empty extension, not the default. "subrip" after a dot is not taken as
    // an extension: it stays in the base name and the default is used. A dot in a folder's name
    // does not count.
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
        // "txt" is the default extension, seen in the results for names that have none of their
        // own.
        const SaveName name = DeriveSaveName(QString::fromUtf8(c.path), QStringLiteral("txt"));
        EXPECT_EQ(name.folder, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(name.baseName, QString::fromUtf8(c.baseName)) << c.path;
        EXPECT_EQ(name.extension, QString::fromUtf8(c.extension)) << c.path;
    }
}

} // namespace
} // namespace files
