// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/saving.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "document_lines.h"
#include "failure.h"
#include "qt_print.h"

#include "files/encoding.h"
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

bool Saved(const std::variant<FileStamp, FileError>& result) {
    return std::holds_alternative<FileStamp>(result);
}

// Loads a file and saves it under the name its own path suggests, as the window does.
QByteArray LoadAndSave(const QString& path, Encoding* encoding = nullptr) {
    const auto read = ReadTextFile(path);
    const auto* file = std::get_if<TextFile>(&read);
    EXPECT_NE(file, nullptr) << path.toStdString();
    if (!file) {
        return {};
    }
    if (encoding) {
        *encoding = file->document.encoding();
    }
    const SaveName name = DeriveSaveName(path, QStringLiteral("txt"));
    const auto target = JoinSavePath(name.folder, name.baseName, name.extension);
    EXPECT_EQ(std::get<QString>(target), path);
    const LoadedFile loaded{path, file->stamp};
    EXPECT_TRUE(Saved(WriteTextFile(file->document, path, &loaded)));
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
        EXPECT_TRUE(Saved(WriteTextFile(DocumentOf(c.lines), path)));
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
    EXPECT_TRUE(Saved(WriteTextFile(DocumentOf({"\u00A1Hola!"}, Encoding::Windows1252), path)));
    EXPECT_EQ(ReadBytes(path), "\xA1Hola!\r\n");
}

TEST(WriteTextFile, GivesBackTheBytesOfEveryCrLfFile) {
    QTemporaryDir dir;
    // Every byte value but NUL, the five that Windows-1252 leaves undefined included.
    QByteArray allBytes;
    for (int value = 1; value < 256; ++value) {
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

// A character of several bytes or code units at every place around the boundary between two
// read pieces comes back whole, in its encoding.
TEST(WriteTextFile, GivesBackEveryCharacterWhereverTheReadPiecesSplitIt) {
    const struct {
        const char* name;
        QByteArray mark;
        QByteArray filler; // one code unit
        QByteArray character;
        QByteArray lineEnd;
        Encoding encoding;
    } encodings[] = {
        {"UTF-8", "", "a", "\xF0\x9F\x98\x80", "\r\n", Encoding::Utf8},
        {"UTF-8 cut short", "", "a", "\xF0\x9F\x98(", "\r\n", Encoding::Windows1252},
        {"UTF-16 LE", "\xFF\xFE", QByteArray("a\0", 2), QByteArray("\x3D\xD8\x00\xDE", 4),
         QByteArray("\r\0\n\0", 4), Encoding::Utf16LittleEndian},
        {"UTF-16 BE", "\xFE\xFF", QByteArray("\0a", 2), QByteArray("\xD8\x3D\xDE\x00", 4),
         QByteArray("\0\r\0\n", 4), Encoding::Utf16BigEndian},
        {"UTF-32 LE", QByteArray("\xFF\xFE\0\0", 4), QByteArray("a\0\0\0", 4),
         QByteArray("\x00\xF6\x01\x00", 4), QByteArray("\r\0\0\0\n\0\0\0", 8),
         Encoding::Utf32LittleEndian},
    };
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("split.srt"));
    for (const auto& e : encodings) {
        for (qsizetype shift = -6; shift <= 2; ++shift) {
            const qsizetype start = kPiece + shift * e.filler.size();
            const QByteArray bytes = e.mark +
                                     e.filler.repeated((start - e.mark.size()) / e.filler.size()) +
                                     e.character + e.lineEnd;
            WriteBytes(path, bytes);
            Encoding encoding{};
            EXPECT_EQ(LoadAndSave(path, &encoding), bytes) << e.name << " " << shift;
            EXPECT_EQ(encoding, e.encoding) << e.name << " " << shift;
        }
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
    EXPECT_EQ(after.document.encoding(), Encoding::Utf16LittleEndian);
    EXPECT_EQ(LinesOf(after.document), LinesOf(before.document));
}

TEST(WriteTextFile, AFailedSaveLeavesTheTargetAsItWas) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Film.srt"));
    WriteBytes(target, "old\r\n");

    // A character Windows-1252 cannot hold is not written as something else.
    EXPECT_EQ(FailureOf(WriteTextFile(DocumentOf({"\u65E5\u672C"}, Encoding::Windows1252), target)),
              Failure{FileErrorKind::Unencodable});
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Film.srt")});
}

TEST(WriteTextFile, RefusesToOverwriteWhatAnotherProgramChangedSinceTheLoad) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Film.srt"));
    WriteBytes(path, "1\r\n");
    const auto read = std::get<TextFile>(ReadTextFile(path));
    LoadedFile loaded{path, read.stamp};

    // The program's own saves follow one another, each from the stamp the last one left.
    const auto first = WriteTextFile(read.document, path, &loaded);
    ASSERT_TRUE(Saved(first));
    loaded.stamp = std::get<FileStamp>(first);
    ASSERT_TRUE(Saved(WriteTextFile(read.document, path, &loaded)));
    loaded.stamp = *StampOf(path);

    const Failure kChanged{FileErrorKind::ChangedSinceLoad};
    WriteBytes(path, "edited elsewhere\r\n");
    EXPECT_EQ(FailureOf(WriteTextFile(read.document, path, &loaded)), kChanged);
    // Reached under another name: the same file, the same refusal.
    const QString link = dir.filePath(QStringLiteral("link.srt"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(FailureOf(WriteTextFile(read.document, link, &loaded)), kChanged);
    EXPECT_EQ(ReadBytes(path), "edited elsewhere\r\n");

    // Replaced by another file: the same refusal.
    const QString other = dir.filePath(QStringLiteral("other.srt"));
    WriteBytes(other, "2\r\n");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    EXPECT_EQ(FailureOf(WriteTextFile(read.document, path, &loaded)), kChanged);
    EXPECT_EQ(ReadBytes(path), "2\r\n");

    // Another file is simply replaced.
    EXPECT_TRUE(Saved(WriteTextFile(read.document, other, &loaded)));
}

// Another save of a file, between its look for a change and its rename: it holds the file's
// flock until it lets go or ends.
class HeldLock {
public:
    explicit HeldLock(const QString& path)
        : m_handle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_EQ(::flock(m_handle, LOCK_EX), 0) << path.toStdString();
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { ::close(m_handle); }

    void release() { ::flock(m_handle, LOCK_UN); }
    // Whether this lock can be had again at once: nobody else holds the file.
    bool isFree() const { return ::flock(m_handle, LOCK_EX | LOCK_NB) == 0; }
    // Whether a save waits for this lock, as /proc/locks shows it; waits up to 20 s for one
    // to, or for the save to end without.
    template <typename Result> bool waitedForBy(const std::future<Result>& save) const {
        struct stat status {};
        EXPECT_EQ(::fstat(m_handle, &status), 0);
        const QByteArray inode =
            ':' + QByteArray::number(static_cast<qulonglong>(status.st_ino)) + ' ';
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (save.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline) {
            QFile locks(QStringLiteral("/proc/locks"));
            EXPECT_TRUE(locks.open(QIODevice::ReadOnly | QIODevice::Text));
            for (const QByteArray& line : locks.readAll().split('\n')) {
                if (line.contains("->") && line.contains("FLOCK") && line.contains(inode)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    int m_handle;
};

void Rename(const QString& from, const QString& to) {
    EXPECT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

// A save that waited for another one to rename its file finds that file, and refuses.
TEST(WriteTextFile, LooksForAChangeOnlyOnceNoOtherSaveIsBetweenTheLookAndTheRename) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Film.srt"));
    WriteBytes(path, "1\r\n");
    const auto read = std::get<TextFile>(ReadTextFile(path));
    const LoadedFile loaded{path, read.stamp};

    std::future<std::variant<FileStamp, FileError>> saving;
    // Let go before the save is waited for, whatever fails.
    HeldLock other(path);
    saving = std::async(std::launch::async,
                        [&] { return WriteTextFile(DocumentOf({"mine"}), path, &loaded); });
    ASSERT_TRUE(other.waitedForBy(saving)) << "the save went on while another held the file";
    const QString theirs = dir.filePath(QStringLiteral("theirs.srt"));
    WriteBytes(theirs, "theirs\r\n");
    Rename(theirs, path);
    other.release();

    EXPECT_EQ(FailureOf(saving.get()), Failure{FileErrorKind::ChangedSinceLoad});
    EXPECT_EQ(ReadBytes(path), "theirs\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Film.srt")});
}

// A save with no loaded file to look at waits as well, for the file that is at the name once
// the one it waited for is replaced.
TEST(WriteTextFile, WaitsForTheSaveOfTheFileAtTheNameWhateverItWaitedForBefore) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Film.srt"));
    WriteBytes(path, "1\r\n");

    std::future<std::variant<FileStamp, FileError>> saving;
    HeldLock first(path);
    saving =
        std::async(std::launch::async, [&] { return WriteTextFile(DocumentOf({"mine"}), path); });
    ASSERT_TRUE(first.waitedForBy(saving));
    // Replaced by the first save, and a third one already at work on its file.
    const QString replacement = dir.filePath(QStringLiteral("first.srt"));
    WriteBytes(replacement, "first\r\n");
    Rename(replacement, path);
    HeldLock third(path);
    first.release();
    ASSERT_TRUE(third.waitedForBy(saving)) << "the save went on while the third held the file";
    // It let go of the replaced file before it waited for the new one: whoever holds the new one
    // may want the old one next (moved to another name meanwhile), and each would wait for the
    // other for ever.
    EXPECT_TRUE(first.isFree()) << "the save holds the replaced file while it waits";
    third.release();

    EXPECT_TRUE(Saved(saving.get()));
    EXPECT_EQ(ReadBytes(path), "mine\r\n");
}

TEST(JoinSavePath, JoinsUnchangedAndRefusesSeparatorsAndNul) {
    const auto joined = [](const QString& folder, const QString& base, const QString& extension) {
        const auto path = JoinSavePath(folder, base, extension);
        const auto* text = std::get_if<QString>(&path);
        return text ? *text
               : FailureOf(path) == Failure{FileErrorKind::NameWithSeparator}
                   ? QStringLiteral("refused")
                   : QStringLiteral("refused for another reason");
    };
    EXPECT_EQ(joined("/Subs/", "Film", "srt"), "/Subs/Film.srt");
    EXPECT_EQ(joined("", QStringLiteral("Subtítulos"), "txt"), QStringLiteral("Subtítulos.txt"));
    EXPECT_EQ(joined("/Subs/", "", "srt"), "/Subs/.srt");
    EXPECT_EQ(joined("/Subs/", " Film ", ""), "/Subs/ Film .");
    const QString refused = QStringLiteral("refused");
    EXPECT_EQ(joined("/Subs/", "../Film", "srt"), refused);
    EXPECT_EQ(joined("/Subs/", "Film", "s/t"), refused);
    EXPECT_EQ(joined("/Subs/", QString(QChar(0)) + "x", "srt"), refused);
}

} // namespace
} // namespace files
