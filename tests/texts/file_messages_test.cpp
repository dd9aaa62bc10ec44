// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/file_messages.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "qt_print.h"

#include "files/file_name.h"

namespace texts {
namespace {

using files::FileAction;
using files::FileErrorKind;

// Pins the exact Spanish sentence shown for each file error. An error is built either from a
// system error number or from one of the program's own refusals, each with the action that failed;
// FileMessage turns it into a sentence, and LoadFailure puts the file's name before that sentence.
// The texts are compared whole, so a change of wording has to be made here as well.
constexpr FileAction kRead = FileAction::Read;
constexpr FileAction kWrite = FileAction::Write;

// The action is part of the key: EPERM, EACCES and ENOENT each read differently for reading and
// for writing. The other numbers are tried with one action only.
TEST(FileMessage, TellsEachSystemErrorByItsNumber) {
    const struct {
        int code;
        FileAction action;
        const char* sentence;
    } cases[] = {
        {EPERM, kRead, "El sistema no permite abrir el archivo."},
        {EPERM, kWrite, "El sistema no permite reemplazar el archivo."},
        {EACCES, kRead, "No tiene permiso para leer el archivo."},
        {EACCES, kWrite, "No tiene permiso para escribir en esa carpeta."},
        {ENOENT, kRead, "El archivo no existe."},
        {ENOENT, kWrite, "La carpeta no existe."},
        {ENOTDIR, kWrite, "Una parte de la ruta no es una carpeta."},
        {EISDIR, kRead, "Es una carpeta, no un archivo."},
        {ELOOP, kWrite,
         "La ruta tiene demasiados enlaces simbólicos, o un enlace que vuelve sobre sí mismo."},
        {ENAMETOOLONG, kWrite, "El nombre es demasiado largo."},
        {EROFS, kWrite, "El disco es de solo lectura."},
        {ENOSPC, kWrite, "No queda espacio en el disco."},
        {EDQUOT, kWrite, "No queda espacio en el disco: se ha llenado la cuota de disco."},
        {EFBIG, kWrite, "El archivo es demasiado grande para ese disco."},
        {EXDEV, kWrite, "El archivo está en otro disco que su carpeta y no se puede reemplazar."},
        {EIO, kRead, "El disco no ha podido leer o escribir los datos."},
        {EMFILE, kRead, "Hay demasiados archivos abiertos."},
        {ENFILE, kWrite, "Hay demasiados archivos abiertos."},
    };
    // The number printed on failure is shared by the read and write rows of EPERM, EACCES and
    // ENOENT; the expected sentence tells those apart.
    for (const auto& c : cases) {
        // Qt's own text is not what is shown.
        EXPECT_EQ(FileMessage(files::SystemError(c.action, c.code, QStringLiteral("Qt's text"))),
                  QString::fromUtf8(c.sentence))
            << c.code;
    }
}

// EBADMSG has no sentence of its own, so the system's text is passed on. A full stop is added
// where it lacks one and not doubled where it has one, and an empty text gives a general sentence
// instead of a lone stop.
TEST(FileMessage, GivesQtsTextForAnErrorItDoesNotKnow) {
    const struct {
        QString systemText;
        QString sentence;
    } cases[] = {
        {QStringLiteral("Bad message"), QStringLiteral("Bad message.")},
        {QStringLiteral("Mensaje erróneo."), QStringLiteral("Mensaje erróneo.")},
        {QString(), QStringLiteral("Error desconocido.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileMessage(files::SystemError(kRead, EBADMSG, c.systemText)), c.sentence);
    }
}

// These errors carry a kind in place of a system number. NotRegularFile and OutOfMemory depend on
// the action too, and ShortWrite must read the same as ENOSPC, since both tell the user that the
// disk is full.
TEST(FileMessage, TellsEachKindOfRefusal) {
    const struct {
        FileErrorKind kind;
        FileAction action;
        const char* sentence;
    } cases[] = {
        {FileErrorKind::NotRegularFile, kRead, "No es un archivo normal."},
        {FileErrorKind::NotRegularFile, kWrite, "El destino no es un archivo normal."},
        {FileErrorKind::ReadOnlyFile, kWrite, "El archivo es de solo lectura."},
        {FileErrorKind::ChangedSinceLoad, kWrite,
         "Otro programa ha cambiado el archivo desde que se abrió; no se ha guardado nada para "
         "no perder ese cambio."},
        {FileErrorKind::ChangedWhileRead, kRead, "El archivo ha cambiado mientras se leía."},
        {FileErrorKind::NotText, kRead, "El archivo no es de texto."},
        {FileErrorKind::FileTooLarge, kRead, "El archivo es demasiado grande (más de 1 GiB)."},
        {FileErrorKind::DocumentTooLarge, kRead,
         "El archivo tiene demasiadas líneas o es demasiado grande para abrirlo."},
        {FileErrorKind::OutOfMemory, kRead, "No hay memoria suficiente para abrir el archivo."},
        {FileErrorKind::OutOfMemory, kWrite, "No hay memoria suficiente para guardar el archivo."},
        {FileErrorKind::Unencodable, kWrite,
         "El texto tiene caracteres que la codificación del archivo no puede guardar."},
        {FileErrorKind::NameWithSeparator, kWrite, "El nombre no puede contener «/»."},
        {FileErrorKind::UnencodableName, kWrite,
         "El nombre tiene caracteres que ningún nombre de archivo puede llevar."},
        {FileErrorKind::ShortWrite, kWrite, "No queda espacio en el disco."},
        {FileErrorKind::NoFileOpen, kWrite,
         "No hay ningún archivo abierto: no se ha guardado nada."},
    };
    // The sentence is printed on failure because it names the row better than the kind would: two
    // kinds appear twice.
    for (const auto& c : cases) {
        EXPECT_EQ(FileMessage(files::Refusal(c.kind, c.action)), QString::fromUtf8(c.sentence))
            << c.sentence;
    }
}

// The message keeps only the last part of the path, in guillemets, and then the same sentence that
// FileMessage gives for the error.
TEST(LoadFailure, NamesTheFile) {
    const auto notText = files::Refusal(FileErrorKind::NotText, kRead);
    EXPECT_EQ(LoadFailure(QStringLiteral("/home/ana/pelicula.srt"), notText),
              QStringLiteral("«pelicula.srt»: El archivo no es de texto."));
    // A name with no folder before it must come through whole.
    EXPECT_EQ(LoadFailure(QStringLiteral("pelicula.srt"), notText),
              QStringLiteral("«pelicula.srt»: El archivo no es de texto."));
    // The byte E9 followed by a full stop is not valid UTF-8, though a Linux file name may hold
    // it. The name still has to be shown, with one U+FFFD standing for that byte and the rest of
    // it intact.
    EXPECT_EQ(LoadFailure(files::NameFromBytes("/tmp/caf\xE9.srt"), notText),
              QStringLiteral("«caf\uFFFD.srt»: El archivo no es de texto."));
}

} // namespace
} // namespace texts
