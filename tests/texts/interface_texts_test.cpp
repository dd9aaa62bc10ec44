// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/interface_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qt_print.h"

namespace texts {
namespace {

// Checks the seven interface texts from two sides: the built-in Spanish set and the set read from
// a language file. LanguageFilePlaces lists the paths to try, FindLanguageFile picks the earliest
// one that exists, and ReadLanguageFile turns its bytes into texts, or into nothing when they
// can't be read as text. ReadBytes passes raw bytes to the real reader through a temporary file,
// and All flattens a set so that one comparison covers the seven texts.
std::optional<InterfaceTexts> ReadBytes(const QByteArray& bytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("varnoli.ini"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The folder goes away on return, so the texts must not depend on the file still being there.
    return ReadLanguageFile(path);
}

QStringList All(const InterfaceTexts& t) {
    return {t.dropPrompt,  t.calibrateButton, t.saveButton, t.mensajes[0],
            t.mensajes[1], t.mensajes[2],     t.optionItem};
}

TEST(BuiltInTexts, AreTheSpanishOnes) {
    EXPECT_EQ(
        All(BuiltInTexts()),
        (QStringList{QStringLiteral("Seleccione y arrastre aquí"), QStringLiteral("Calibrar"),
                     QStringLiteral("Guardar"),
                     QStringLiteral("Seleccione un archivo de subtítulos y arrástrelo aquí."),
                     QStringLiteral("El contenido del archivo no es compatible."),
                     QStringLiteral("No se puede guardar, verifique el nombre o tipo de archivo."),
                     QStringLiteral("Agregar '¡' y '¿' faltantes")}));
}

// Only the extension changes: ".exe" gives way to ".ini", a name without one gains it, and the
// capital of "Varnoli" stays.
TEST(LanguageFilePath, IsBesideTheExecutable) {
    EXPECT_EQ(LanguageFilePath("/opt/varnoli/varnoli"), "/opt/varnoli/varnoli.ini");
    EXPECT_EQ(LanguageFilePath("/opt/x/Varnoli.exe"), "/opt/x/Varnoli.ini");
    EXPECT_EQ(LanguageFilePath("/opt/x/otro"), "/opt/x/otro.ini");
}

TEST(FindLanguageFile, TakesTheProgramsFolderThenTheUsersConfigurationThenTheDataFolder) {
    QTemporaryDir dir;
    // The environment belongs to the whole process, so the old value goes back as soon as the
    // lists are built, before an assertion can leave the test.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    QCoreApplication::setApplicationName(QStringLiteral("varnoli"));
    const QStringList places = LanguageFilePlaces(dir.filePath(QStringLiteral("bin/otro")),
                                                  dir.filePath(QStringLiteral("share/varnoli")));
    // The prefix is the executable's, whatever the build's was.
    const QStringList installed = LanguageFilePlaces(QStringLiteral("/usr/bin/varnoli"));
    const QStringList elsewhere = LanguageFilePlaces(QStringLiteral("/opt/v/bin/varnoli"));
    qputenv("XDG_CONFIG_HOME", configHome);

    ASSERT_EQ(places, (QStringList{dir.filePath(QStringLiteral("bin/otro.ini")),
                                   dir.filePath(QStringLiteral("config/varnoli/otro.ini")),
                                   dir.filePath(QStringLiteral("share/varnoli/otro.ini"))}));
    // Without a data folder argument, "bin/varnoli" at the end of the path gives way to
    // "share/varnoli", here under "/usr" and below under "/opt/v".
    EXPECT_EQ(installed.last(), QStringLiteral("/usr/share/varnoli/varnoli.ini"));
    EXPECT_EQ(elsewhere.last(), QStringLiteral("/opt/v/share/varnoli/varnoli.ini"));
    EXPECT_EQ(FindLanguageFile(places), QString());
    // Each file put in place, from the last place to the first, takes over from the one before.
    for (auto place = places.rbegin(); place != places.rend(); ++place) {
        // Only the temporary folder exists so far, so the parents of each place must be made
        // before the file can be created.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(*place).path()));
        QFile file(*place);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(FindLanguageFile(places), *place);
    }
}

TEST(ReadLanguageFile, TakesLinesWholeAndMissingOnesAsEmpty) {
    const struct {
        const char* name;
        // The UTF-16 case holds zero bytes, so it is built with its length: 2 bytes of mark and 6
        // characters of 2 bytes make 14.
        QByteArray bytes;
        // Always seven entries: lines past the seventh are ignored, and absent ones are empty
        // strings.
        QStringList texts;
    } cases[] = {
        {"seven lines",
         "Drop\nCal\nSave\nHint\nBad\nNo save\nMarks\n",
         {"Drop", "Cal", "Save", "Hint", "Bad", "No save", "Marks"}},
        {"nine lines",
         "Drop\r\nCal\r\nSave\r\nHint\r\nBad\r\nNo save\r\nMarks\r\n8\r\n9",
         {"Drop", "Cal", "Save", "Hint", "Bad", "No save", "Marks"}},
        {"three lines", "Drop\nCal\nSave", {"Drop", "Cal", "Save", "", "", "", ""}},
        {"empty file", "", {"", "", "", "", "", "", ""}},
        {"fifth line empty", "1\n2\n3\n4\n\n6\n7\n", {"1", "2", "3", "4", "", "6", "7"}},
        {"kept as they stand",
         "[Textos]\nboton=Guardar\n  Guardar  \n; x\n",
         {"[Textos]", "boton=Guardar", "  Guardar  ", "; x", "", "", ""}},
        {"Windows-1252", "Arr\xE1strelo\n", {QStringLiteral("Arrástrelo"), "", "", "", "", "", ""}},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF\xC2\xA1S\xC3\xAD!\n",
         {QStringLiteral("\uFEFF¡Sí!"), "", "", "", "", "", ""}},
        {"UTF-16 with its mark",
         QByteArray("\xFF\xFE\xA1\0S\0\xED\0!\0\n\0X\0", 14),
         {QStringLiteral("\uFEFF¡Sí!"), "X", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        const auto read = ReadBytes(c.bytes);
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(All(*read), c.texts) << c.name;
    }
}

TEST(ReadLanguageFile, IsNothingWhenTheFileCannotBeRead) {
    // NUL bytes outside UTF-16 or UTF-32: no text, so the built-in texts stay.
    EXPECT_FALSE(ReadBytes(QByteArray("Drop\0\nCal\n", 10)).has_value());
    QTemporaryDir dir;
    EXPECT_FALSE(ReadLanguageFile(dir.filePath(QStringLiteral("varnoli.ini"))).has_value());
    // A folder exists under that name but has no contents to read as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    EXPECT_FALSE(ReadLanguageFile(dir.filePath(QStringLiteral("folder.ini"))).has_value());
    // The empty path is what FindLanguageFile gives when no place holds a file, so the two calls
    // can be chained.
    EXPECT_FALSE(ReadLanguageFile(QString()).has_value());
}

} // namespace
} // namespace texts
