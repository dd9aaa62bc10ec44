// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/file_messages.h"

#include <cerrno>

#include "files/file_name.h"

namespace texts {
namespace {

using files::FileAction;
using files::FileErrorKind;

// Words file errors for the user, with one sentence for reading and, where it differs, another for
// writing. FileMessage picks the pair by the error's kind or, for system errors, by its number in
// the table, and Choose takes the half that fits the action. System errors outside the table fall
// back on the text that came with them. LoadFailure puts the file's name in front of that message,
// and the close question uses the name alone.
struct Sentences {
    const char* reading;
    const char* writing; // null when the same as reading
};

// code is compared with the code of a System error, so it holds an errno value, written as its
// macro because the numbers differ between platforms.
struct SystemMessage {
    int code;
    Sentences sentences;
};

// The system errors a user can meet with a file, by number: Qt describes only a few of them,
// and in English where its translations are missing.
constexpr SystemMessage kSystemMessages[] = {
    {EPERM,
     {"El sistema no permite abrir el archivo.", "El sistema no permite reemplazar el archivo."}},
    {EACCES,
     {"No tiene permiso para leer el archivo.", "No tiene permiso para escribir en esa carpeta."}},
    {ENOENT, {"El archivo no existe.", "La carpeta no existe."}},
    {ENOTDIR, {"Una parte de la ruta no es una carpeta.", nullptr}},
    {EISDIR, {"Es una carpeta, no un archivo.", nullptr}},
    {ELOOP,
     {"La ruta tiene demasiados enlaces simbólicos, o un enlace que vuelve sobre sí "
      "mismo.",
      nullptr}},
    {ENAMETOOLONG, {"El nombre es demasiado largo.", nullptr}},
    {EROFS, {"El disco es de solo lectura.", nullptr}},
    {ENOSPC, {"No queda espacio en el disco.", nullptr}},
    {EDQUOT, {"No queda espacio en el disco: se ha llenado la cuota de disco.", nullptr}},
    {EFBIG, {"El archivo es demasiado grande para ese disco.", nullptr}},
    {EXDEV, {"El archivo está en otro disco que su carpeta y no se puede reemplazar.", nullptr}},
    {EIO, {"El disco no ha podido leer o escribir los datos.", nullptr}},
    {EMFILE, {"Hay demasiados archivos abiertos.", nullptr}},
    {ENFILE, {"Hay demasiados archivos abiertos.", nullptr}},
};

// Covers the kinds that the program tells apart itself. With no default label, a compiler that
// checks enum switches can point out a kind added without a sentence.
Sentences KindSentences(FileErrorKind kind) {
    switch (kind) {
    case FileErrorKind::System:
        // System has no sentence of its own and ends in the null pair; FileMessage looks it up by
        // number before coming here.
        break;
    case FileErrorKind::NotRegularFile:
        return {"No es un archivo normal.", "El destino no es un archivo normal."};
    case FileErrorKind::ReadOnlyFile:
        return {"El archivo es de solo lectura.", nullptr};
    case FileErrorKind::ChangedSinceLoad:
        return {"Otro programa ha cambiado el archivo desde que se abrió; no se ha guardado nada "
                "para no perder ese cambio.",
                nullptr};
    case FileErrorKind::ChangedWhileRead:
        return {"El archivo ha cambiado mientras se leía.", nullptr};
    case FileErrorKind::NotText:
        return {"El archivo no es de texto.", nullptr};
    case FileErrorKind::FileTooLarge:
        return {"El archivo es demasiado grande (más de 1 GiB).", nullptr};
    case FileErrorKind::DocumentTooLarge:
        return {"El archivo tiene demasiadas líneas o es demasiado grande para abrirlo.", nullptr};
    case FileErrorKind::OutOfMemory:
        return {"No hay memoria suficiente para abrir el archivo.",
                "No hay memoria suficiente para guardar el archivo."};
    case FileErrorKind::Unencodable:
        return {"El texto tiene caracteres que la codificación del archivo no puede guardar.",
                nullptr};
    case FileErrorKind::NameWithSeparator:
        return {"El nombre no puede contener «/».", nullptr};
    case FileErrorKind::UnencodableName:
        return {"El nombre tiene caracteres que ningún nombre de archivo puede llevar.", nullptr};
    case FileErrorKind::ShortWrite:
        return {"No queda espacio en el disco.", nullptr};
    case FileErrorKind::NoFileOpen:
        return {"No hay ningún archivo abierto: no se ha guardado nada.", nullptr};
    }
    return {nullptr, nullptr};
}

// A null writing sentence falls back to the reading one. ENOENT on a write gives "La carpeta no
// existe.", while EROFS gives "El disco es de solo lectura." for both actions.
QString Choose(const Sentences& sentences, FileAction action) {
    const char* sentence =
        action == FileAction::Write && sentences.writing ? sentences.writing : sentences.reading;
    return QString::fromUtf8(sentence);
}

} // namespace

// For any kind but System, code and systemText are ignored. Each result is a whole sentence with
// its full stop, which LoadFailure relies on when it appends it.
QString FileMessage(const files::FileError& error) {
    if (error.kind != FileErrorKind::System) {
        return Choose(KindSentences(error.kind), error.action);
    }
    for (const SystemMessage& message : kSystemMessages) {
        if (message.code == error.code) {
            return Choose(message.sentences, error.action);
        }
    }
    // An empty text would otherwise come out as a lone full stop.
    if (error.systemText.isEmpty()) {
        return QStringLiteral("Error desconocido.");
    }
    // The stop is added just where it is lacking, so a text that already has one does not end in
    // two.
    return error.systemText.endsWith(u'.') ? error.systemText : error.systemText + u'.';
}

QString LoadFailure(const QString& path, const files::FileError& error) {
    // For "/tmp/a.srt" the last slash is at 4 and the name starts at 5. Without a slash
    // lastIndexOf gives -1, so the name starts at 0 and is the whole path.
    const QString name = path.sliced(path.lastIndexOf(u'/') + 1);
    return u'«' + files::ShownName(name) + QStringLiteral("»: ") + FileMessage(error);
}

QString OpenDialogTitle() {
    return QStringLiteral("Abrir un archivo de subtítulos");
}

// Takes the same last part of the path as LoadFailure, so both messages show a file under the same
// name.
QString UnsavedOnClose(const QString& path) {
    const QString name = path.sliced(path.lastIndexOf(u'/') + 1);
    return QStringLiteral("¿Guardar los cambios de «%1»?").arg(files::ShownName(name));
}

} // namespace texts
