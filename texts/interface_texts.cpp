#include "texts/interface_texts.h"

#include <variant>

#include <QFileInfo>

#include "files/encoding.h"
#include "files/loading.h"

namespace texts {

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
    return executable.path() + u'/' + executable.completeBaseName() + QStringLiteral(".ini");
}

std::optional<InterfaceTexts> ReadLanguageFile(const QString& path) {
    const auto read = files::ReadTextFile(path);
    const auto* file = std::get_if<files::TextFile>(&read);
    if (!file) {
        return std::nullopt;
    }
    const auto line = [file](std::size_t index) {
        return index < file->document.size() ? files::FromUtf8(file->document[index]) : QString();
    };
    return InterfaceTexts{line(0), line(1), line(2), {line(3), line(4), line(5)}, line(6)};
}

} // namespace texts
