// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/interface_texts.h"

#include <variant>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "files/encoding.h"
#include "files/loading.h"

namespace texts {

// Supplies the window's replaceable texts from two sources: built-in Spanish ones, and a language
// file read by line position. The functions form a chain: LanguageFilePlaces gives the candidate
// paths, FindLanguageFile picks one, and ReadLanguageFile turns it into texts. An empty path
// stands for "none found" and passes through the last step as no result, so it needs no check in
// between.
QString CalibrationOutOfMemory() {
    return QStringLiteral("No hay memoria suficiente para calibrar el archivo.");
}

InterfaceTexts BuiltInTexts() {
    return {
        QStringLiteral("Seleccione y arrastre aquí"),
        QStringLiteral("Calibrar"),
        QStringLiteral("Guardar"),
        {QStringLiteral("Seleccione un archivo de subtítulos y arrástrelo aquí."),
         QStringLiteral("El contenido del archivo no es compatible."),
         QStringLiteral("No se puede guardar, verifique el nombre o tipo de archivo.")},
        QStringLiteral("Agregar '¡' y '¿' faltantes"),
    };
}

QString LanguageFilePath(const QString& executablePath) {
    const QFileInfo executable(executablePath);
    // Only the last extension is dropped: "/opt/app-1.2.bin" gives "/opt/app-1.2.ini".
    return executable.path() + u'/' + executable.completeBaseName() + QStringLiteral(".ini");
}

QStringList LanguageFilePlaces(const QString& executablePath) {
    return LanguageFilePlaces(
        executablePath,
        QDir::cleanPath(QFileInfo(executablePath).path() + QStringLiteral("/" VARNOLI_DATA_DIR)));
}

QStringList LanguageFilePlaces(const QString& executablePath, const QString& dataFolder) {
    const QString beside = LanguageFilePath(executablePath);
    const QString name = QFileInfo(beside).fileName();
    QStringList places{beside};
    // Empty without a home folder: it must not become the working folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty()) {
        places.append(QDir(config).filePath(name));
    }
    // Last, so that a file beside the executable or in the user's configuration folder hides the
    // installed one.
    places.append(QDir(dataFolder).filePath(name));
    return places;
}

QString FindLanguageFile(const QStringList& places) {
    for (const QString& place : places) {
        if (QFileInfo::exists(place)) {
            return place;
        }
    }
    return {};
}

std::optional<InterfaceTexts> ReadLanguageFile(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt; // no language file found; Qt would warn about the empty name
    }
    const auto read = files::ReadTextFile(path);
    const auto* file = std::get_if<files::TextFile>(&read);
    if (!file) {
        return std::nullopt;
    }
    const auto line = [file](std::size_t index) {
        // A file of four lines fills texts 0 to 3 and leaves the others empty; the built-in ones
        // are not mixed in. Lines after the seventh are ignored.
        return index < file->document.size() ? files::FromUtf8(file->document[index]) : QString();
    };
    return InterfaceTexts{line(0), line(1), line(2), {line(3), line(4), line(5)}, line(6)};
}

} // namespace texts
