// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <algorithm>
#include <vector>

#include <QCommandLineParser>
#include <QRegularExpression>

#include "files/file_name.h"
#include "texts/command_line_messages.h"

namespace app {
namespace {

// Turns the program's arguments into one Command: files to open, a text to show, a usage error or
// a RetimeJob. An Options object declares the options and Define hands them to a
// QCommandLineParser; ParseCommandLine and HelpText each build their own pair, so the two calls
// share no state. ParseCommandLine returns at the first thing wrong: what the parser refuses, then
// repeated options, then options that do not go together, then values that cannot be read.
// --version and --help are answered before those last two. Retime relies on these checks, since it
// reads firstCue without asking whether it is set.
const char* const kDescription =
    "Calibra archivos de subtítulos SubRip: desplaza todos los tiempos para que el primer "
    "subtítulo aparezca cuando se indica, corrige otra velocidad de imagen o pone los "
    "subtítulos en sincronía con el sonido de su película.\n"
    "\n"
    "Sin opciones abre la ventana y carga cada ARCHIVO como si se hubiera soltado en ella.\n"
    "Con --first-cue, --fps o --sync-to calibra ARCHIVO sin ventana y lo guarda como la "
    "ventana lo guardaría (en la misma codificación).\n"
    "\n";

// Every option of the command line, in the order of --help.
struct Options {
    // The long name goes last, because Dashed takes the last name for messages: "--help", not
    // "--h".
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Muestra esta ayuda.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Muestra la versión.")};
    // The value name at the end is what makes the parser expect a value. ParseError also uses it
    // to tell these options from the flags.
    QCommandLineOption firstCue{
        QStringLiteral("first-cue"),
        QStringLiteral("Calibra ARCHIVO sin ventana para que su primer subtítulo aparezca en "
                       "TIEMPO: [-]HH:MM:SS,mmm, también con «.» antes de los milisegundos. El "
                       "signo menos va con las horas, como en la ventana: -01:59:59,500 es medio "
                       "segundo antes de cero."),
        QStringLiteral("TIEMPO")};
    QCommandLineOption lastCue{
        QStringLiteral("last-cue"),
        QStringLiteral("Con --first-cue: el último subtítulo empieza en TIEMPO, y los de en medio "
                       "se reparten en proporción (corrige una deriva)."),
        QStringLiteral("TIEMPO")};
    QCommandLineOption fps{
        QStringLiteral("fps"),
        QStringLiteral("Los subtítulos se hicieron para DE imágenes por segundo y la película va a "
                       "A: todos los tiempos se multiplican por DE/A (25:23.976, 23.976:25, "
                       "24:23.976). Solo o con --first-cue."),
        QStringLiteral("DE:A")};
    QCommandLineOption syncTo{
        QStringLiteral("sync-to"),
        QStringLiteral("Pone ARCHIVO en sincronía con REFERENCIA, una película, un archivo de "
                       "sonido o unos subtítulos bien sincronizados de la misma película: halla "
                       "el desplazamiento, la velocidad y los cortes."),
        QStringLiteral("REFERENCIA")};
    QCommandLineOption audioStream{
        QStringLiteral("audio-stream"),
        QStringLiteral("Con --sync-to: usa solo la N-ésima pista de sonido de la película "
                       "(desde 1). Sin ella se escuchan todas y se usa la que mejor coincide."),
        QStringLiteral("N")};
    // No value name, so this is a flag: "--no-marks=1" makes the parse fail, and ParseError then
    // words the reason.
    QCommandLineOption noMarks{QStringLiteral("no-marks"),
                               QStringLiteral("No agrega los «¡» y «¿» que faltan.")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("Guarda el resultado en SALIDA."),
                              QStringLiteral("SALIDA")};
    QCommandLineOption inPlace{QStringLiteral("in-place"),
                               QStringLiteral("Reemplaza ARCHIVO por el resultado.")};

    // An option missing from this list is unknown to the parser, and also escapes the checks for
    // missing values and for repeats, which walk the same list.
    QList<QCommandLineOption> all() const {
        return {help,   version,     firstCue, lastCue, fps,
                syncTo, audioStream, noMarks,  output,  inPlace};
    }
    // Each asks for a re-timing with no window.
    std::vector<const QCommandLineOption*> retiming() const { return {&firstCue, &fps, &syncTo}; }
    // Each belongs to a re-timing, and means nothing without one.
    std::vector<const QCommandLineOption*> ofARetiming() const {
        // These point into this Options object, so they are good only while it lives.
        return {&noMarks, &output, &inPlace};
    }
};

QString Dashed(const QCommandLineOption& option) {
    return QStringLiteral("--") + option.names().constLast();
}

void Define(QCommandLineParser& parser, const Options& options) {
    // With this mode "-fps" is read as "--fps"; by default Qt would take it as the one-letter
    // options f, p and s.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The description is a plain char literal with accented letters, so it must be decoded as
    // UTF-8 and not by the locale.
    parser.setApplicationDescription(QString::fromUtf8(kDescription) + texts::ExitStatusHelp());
    parser.addOptions(options.all());
    // This only words the help. The parser does not check how many files are given;
    // ParseCommandLine does, and only for a re-timing.
    parser.addPositionalArgument(QStringLiteral("ARCHIVO"),
                                 QStringLiteral("Archivo de subtítulos."),
                                 QStringLiteral("[ARCHIVO...]"));
}

// Qt words a missing or unexpected value when it parses, before its translations can be in, so
// the sentence is made here from what the parser found.
QString ParseError(const QCommandLineParser& parser, const Options& options) {
    // Unknown names are asked for first, so they are the ones reported when a command line also
    // has a value missing.
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.size() == 1) {
        return QStringLiteral("Opción desconocida «%1».").arg(unknown.constFirst());
    }
    if (!unknown.isEmpty()) {
        return QStringLiteral("Opciones desconocidas: %1.").arg(unknown.join(QStringLiteral(", ")));
    }
    const QStringList found = parser.optionNames();
    QStringList flags;
    for (const QCommandLineOption& option : options.all()) {
        // The parser lists names as they were typed, so "-h" and "--help" must both count for the
        // same option.
        const auto times = std::count_if(found.begin(), found.end(), [&](const QString& name) {
            return option.names().contains(name);
        });
        // Given flags are only collected here. They matter if no option turns out to lack its
        // value.
        if (option.valueName().isEmpty()) {
            if (times > 0) {
                flags << Dashed(option);
            }
        } else if (times > parser.values(option).size()) {
            // Each use of such an option should have left one value. With "--fps" as the last
            // argument the name is found once and there are 0 values, so 1 > 0 reports it.
            return QStringLiteral("Falta valor tras «%1».").arg(Dashed(option));
        }
    }
    // Else one of the options that take no value was given one, with "=".
    return flags.size() == 1
               ? QStringLiteral("%1 no lleva valor.").arg(flags.constFirst())
               : QStringLiteral("Ni %1 llevan valor.").arg(flags.join(QStringLiteral(" ni ")));
}

} // namespace

// The program's name stays at index 0, because QCommandLineParser::parse skips the first entry.
// Without it the first real argument would be lost.
QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Every byte kept: a file name need not be UTF-8.
        arguments.append(files::NameFromBytes(argv[i]));
    }
    return arguments;
}

Command ParseCommandLine(const QStringList& arguments) {
    const Options options;
    QCommandLineParser parser;
    Define(parser, options);
    // parse() only reports failure, where process() would print a message itself and end the
    // program. The caller gets a Command in either case.
    if (!parser.parse(arguments)) {
        return UsageError{ParseError(parser, options)};
    }
    for (const QCommandLineOption& option : options.all()) {
        // value() gives just the last of several values, so "--fps 25:24 --fps 24:25" would
        // silently drop the first. Flags have no values and may be repeated.
        if (parser.values(option).size() > 1) {
            return UsageError{QStringLiteral("%1 se dio más de una vez.").arg(Dashed(option))};
        }
    }
    // Asked before the rules on combinations, so "--version --last-cue 00:01:00,000" still prints
    // the version. With --help as well, the version wins.
    if (parser.isSet(options.version)) {
        // The pieces are joined by the compiler, so VARNOLI_VERSION must be a string literal.
        return ShowText{QStringLiteral("varnoli " VARNOLI_VERSION "\n")};
    }
    if (parser.isSet(options.help)) {
        return ShowHelp{};
    }
    const QStringList files = parser.positionalArguments();
    // Without this check, --last-cue alone would count as no re-timing below and the window would
    // open with the option ignored.
    if (parser.isSet(options.lastCue) && !parser.isSet(options.firstCue)) {
        return UsageError{QStringLiteral("--last-cue solo vale con --first-cue.")};
    }
    if (parser.isSet(options.audioStream) && !parser.isSet(options.syncTo)) {
        return UsageError{QStringLiteral("--audio-stream solo vale con --sync-to.")};
    }
    const auto retiming = options.retiming();
    // --last-cue and --audio-stream cannot reach this branch, as each has just been refused
    // without its partner. What is left to refuse is what ofARetiming lists.
    if (std::none_of(retiming.begin(), retiming.end(),
                     [&](const QCommandLineOption* option) { return parser.isSet(*option); })) {
        QStringList names;
        for (const QCommandLineOption* option : retiming) {
            names << Dashed(*option);
        }
        for (const QCommandLineOption* option : options.ofARetiming()) {
            if (parser.isSet(*option)) {
                // Taking the last name off lets the sentence end in "o": "--output solo vale con
                // --first-cue, --fps o --sync-to."
                const QString last = names.takeLast();
                return UsageError{
                    QStringLiteral("%1 solo vale con %2 o %3.")
                        .arg(Dashed(*option), names.join(QStringLiteral(", ")), last)};
            }
        }
        // The list may be empty, which is a start with no arguments.
        return OpenFiles{files};
    }
    // The option that the later messages name. At least one of the three is set here, so --fps
    // needs no test of its own.
    const QCommandLineOption& asked = parser.isSet(options.syncTo)     ? options.syncTo
                                      : parser.isSet(options.firstCue) ? options.firstCue
                                                                       : options.fps;
    if (parser.isSet(options.syncTo) &&
        (parser.isSet(options.firstCue) || parser.isSet(options.lastCue) ||
         parser.isSet(options.fps))) {
        return UsageError{QStringLiteral("--sync-to halla los tiempos por sí mismo: no se combina "
                                         "con --first-cue, --last-cue ni --fps.")};
    }
    // --last-cue implies --first-cue by now, so two points are given and they already fix both the
    // shift and the rate.
    if (parser.isSet(options.lastCue) && parser.isSet(options.fps)) {
        return UsageError{QStringLiteral("--last-cue y --fps no se combinan: los dos puntos ya "
                                         "fijan la velocidad.")};
    }
    // The two are equal when both are set and when neither is, so one comparison refuses both
    // cases.
    if (parser.isSet(options.output) == parser.isSet(options.inPlace)) {
        return UsageError{
            QStringLiteral("%1 necesita --output SALIDA o --in-place, uno de los dos.")
                .arg(Dashed(asked))};
    }
    // "--output=" counts as set but carries an empty value, which the check above lets through.
    if (parser.isSet(options.output) && parser.value(options.output).isEmpty()) {
        return UsageError{QStringLiteral("--output necesita el nombre de un archivo.")};
    }
    if (files.size() != 1) {
        return UsageError{QStringLiteral("%1 calibra un solo ARCHIVO, y se dieron %2.")
                              .arg(Dashed(asked))
                              .arg(files.size())};
    }
    RetimeJob job;
    // Both times go through the same parsing and the same message. The pointers let the loop fill
    // the job's own fields.
    for (const auto& [option, boxes] :
         {std::pair{&options.firstCue, &job.firstCue}, std::pair{&options.lastCue, &job.lastCue}}) {
        if (!parser.isSet(*option)) {
            continue;
        }
        *boxes = FirstCueBoxes(parser.value(*option));
        // FirstCueBoxes gives nothing for a bad time: "-01:59:59,500" passes, while
        // "-00:00:01,000" is refused because its minus stands before a zero hour.
        if (!*boxes) {
            return UsageError{
                QStringLiteral("Tiempo no válido: «%1». Se espera [-]HH:MM:SS,mmm; un signo menos, "
                               "solo ante horas distintas de cero.")
                    .arg(parser.value(*option))};
        }
    }
    if (parser.isSet(options.fps)) {
        // "25:23.976" becomes the pair 25 and 23.976. A rate of zero gives nothing, so the ratio
        // is never taken with it.
        job.frameRates = FrameRates(parser.value(options.fps));
        if (!job.frameRates) {
            return UsageError{QStringLiteral("Imágenes por segundo no válidas: «%1». Se espera "
                                             "DE:A, por ejemplo 25:23.976.")
                                  .arg(parser.value(options.fps))};
        }
    }
    if (parser.isSet(options.syncTo)) {
        job.syncTo = parser.value(options.syncTo);
        // Retime takes an empty syncTo to mean that no sync was asked for, and would go on to read
        // firstCue, which is not set beside --sync-to.
        if (job.syncTo.isEmpty()) {
            return UsageError{QStringLiteral("--sync-to necesita el nombre de un archivo.")};
        }
    }
    if (parser.isSet(options.audioStream)) {
        // A number of a few digits from 1, as a user counts the tracks.
        static const QRegularExpression number(QStringLiteral("^[1-9][0-9]{0,3}$"));
        const QString value = parser.value(options.audioStream);
        // Zero must be refused, since 0 in the job means the track that matches best. Four digits
        // at most, up to 9999, keep toInt from overflowing.
        if (!number.match(value).hasMatch()) {
            return UsageError{QStringLiteral("Pista de sonido no válida: «%1». Se espera su "
                                             "número, desde 1.")
                                  .arg(value)};
        }
        job.audioTrack = value.toInt();
    }
    job.addMarks = !parser.isSet(options.noMarks);
    job.file = files.constFirst();
    // With --in-place the target is the source's own name, which is how the job says that the file
    // is to be replaced.
    job.output = parser.isSet(options.output) ? parser.value(options.output) : files.constFirst();
    return job;
}

// Starts from fresh options and reads no arguments, so it can run long after ParseCommandLine has
// returned ShowHelp.
QString HelpText() {
    const Options options;
    QCommandLineParser parser;
    Define(parser, options);
    return parser.helpText();
}

} // namespace app
