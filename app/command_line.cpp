// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "files/file_name.h"

namespace app {
namespace {

const char* const kDescription =
    "Calibra archivos de subtítulos SubRip: desplaza todos los tiempos para que el primer "
    "subtítulo aparezca cuando se indica.\n"
    "\n"
    "Sin opciones abre la ventana y carga cada ARCHIVO como si se hubiera soltado en ella.\n"
    "Con --first-cue calibra ARCHIVO sin ventana y lo guarda como la ventana lo guardaría "
    "(en la misma codificación).\n"
    "\n"
    "Estado de salida: 0 guardado, 1 no se pudo leer ARCHIVO, 2 no se pudo calibrar (el tiempo "
    "o la primera línea de tiempos del archivo), 3 no se pudo guardar, 64 uso incorrecto.";

} // namespace

QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Every byte kept: a file name need not be UTF-8.
        arguments.append(files::NameFromBytes(argv[i]));
    }
    return arguments;
}

bool OpensWindow(const QStringList& arguments) {
    for (const QString& argument : arguments.sliced(std::min<qsizetype>(1, arguments.size()))) {
        if (argument == QLatin1String("--")) {
            return true;
        }
        if (argument.startsWith(u'-') && argument != QLatin1String("-")) {
            return false;
        }
    }
    return true;
}

Command ParseCommandLine(const QStringList& arguments) {
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Muestra la versión."));
    const QCommandLineOption firstCue(
        QStringLiteral("first-cue"),
        QStringLiteral("Calibra ARCHIVO sin ventana para que su primer subtítulo aparezca en "
                       "TIEMPO: [-]HH:MM:SS,mmm, también con «.» antes de los milisegundos. El "
                       "signo menos va con las horas, como en la ventana: -01:59:59,500 es medio "
                       "segundo antes de cero."),
        QStringLiteral("TIEMPO"));
    const QCommandLineOption noMarks(QStringLiteral("no-marks"),
                                     QStringLiteral("No agrega los «¡» y «¿» que faltan."));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("Guarda el resultado en SALIDA."),
                                    QStringLiteral("SALIDA"));
    const QCommandLineOption inPlace(QStringLiteral("in-place"),
                                     QStringLiteral("Reemplaza ARCHIVO por el resultado."));

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addOptions({help, version, firstCue, noMarks, output, inPlace});
    parser.addPositionalArgument(QStringLiteral("ARCHIVO"),
                                 QStringLiteral("Archivo de subtítulos."),
                                 QStringLiteral("[ARCHIVO...]"));

    if (!parser.parse(arguments)) {
        return UsageError{parser.errorText()};
    }
    if (parser.isSet(version)) {
        return ShowText{QCoreApplication::applicationName() + u' ' +
                        QCoreApplication::applicationVersion() + u'\n'};
    }
    if (parser.isSet(help)) {
        return ShowText{parser.helpText()};
    }
    const QStringList files = parser.positionalArguments();
    if (!parser.isSet(firstCue)) {
        for (const auto* option : {&noMarks, &output, &inPlace}) {
            if (parser.isSet(*option)) {
                return UsageError{QStringLiteral("--%1 solo vale con --first-cue.")
                                      .arg(option->names().constFirst())};
            }
        }
        return OpenFiles{files};
    }
    if (parser.isSet(output) == parser.isSet(inPlace)) {
        return UsageError{QStringLiteral("--first-cue necesita --output SALIDA o --in-place, "
                                         "uno de los dos.")};
    }
    if (parser.isSet(output) && parser.value(output).isEmpty()) {
        return UsageError{QStringLiteral("--output necesita el nombre de un archivo.")};
    }
    if (files.size() != 1) {
        return UsageError{QStringLiteral("--first-cue calibra un solo ARCHIVO, y se dieron %1.")
                              .arg(files.size())};
    }
    const auto boxes = FirstCueBoxes(parser.value(firstCue));
    if (!boxes) {
        return UsageError{
            QStringLiteral("Tiempo no válido: «%1». Se espera [-]HH:MM:SS,mmm; un signo menos, "
                           "solo ante horas distintas de cero.")
                .arg(parser.value(firstCue))};
    }
    return RetimeJob{*boxes, !parser.isSet(noMarks), files.constFirst(),
                     parser.isSet(output) ? parser.value(output) : files.constFirst()};
}

} // namespace app
