// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/sync_messages.h"

#include <cmath>

#include <QLocale>
#include <QStringList>

#include "files/file_name.h"
#include "files/media_name.h"
#include "media/media_module.h"
#include "texts/file_messages.h"

namespace texts {
namespace {

// Turns the outcome of a sync into Spanish sentences. On success, AlignmentSummary joins the
// shift, the change of speed, the cuts and the confidence, and its overload for a found sync puts
// the sound track in front. On failure, SyncFailureText looks at which type the variant holds and
// passes it to the function that words that kind. The fractional numbers of the summary are
// written with this locale, which gives them a decimal comma.
const QLocale kSpanish(QLocale::Spanish, QLocale::Spain);

// 25, 23,976, 29,97: as many decimals as the rate has, up to three.
QString FrameRate(double fps) {
    // Rounding to thousandths comes first, then 'g' drops trailing zeros: 24000/1001 = 23.976023…
    // becomes "23,976", and 25 stays "25". Six significant digits leave room for three decimals up
    // to 999 fps.
    return kSpanish.toString(std::round(fps * 1000) / 1000, 'g', 6);
}

QString FileName(const QString& path) {
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and the whole path is the
    // name.
    return files::ShownName(QStringView(path).sliced(path.lastIndexOf(u'/') + 1));
}

} // namespace

QString AlignmentSummary(const syncing::Alignment& alignment) {
    // Milliseconds to seconds with two decimals: 7304 becomes 730 hundredths, then 7.3, shown as
    // "+7,30". Only the plus has to be added below, since a negative number brings its own sign.
    const double seconds = std::round(alignment.offsetMs / 10) / 100;
    QStringList parts;
    parts << QStringLiteral("desplazamiento %1%2 s")
                 .arg(seconds < 0 ? QStringLiteral("") : QStringLiteral("+"),
                      kSpanish.toString(seconds, 'f', 2));
    // A known pair of frame rates says more than the bare factor, so the factor is shown only when
    // there is no pair.
    if (alignment.frameRates) {
        parts << QStringLiteral("%1 → %2 fps")
                     .arg(FrameRate(alignment.frameRates->first),
                          FrameRate(alignment.frameRates->second));
    } else if (std::abs(alignment.rate - 1) >= 0.00005) {
        parts << QStringLiteral("velocidad ×%1").arg(kSpanish.toString(alignment.rate, 'f', 4));
    }
    if (alignment.cuts == 0) {
        parts << QStringLiteral("sin cortes");
    } else if (alignment.cuts == 1) {
        parts << QStringLiteral("1 corte");
    } else {
        parts << QStringLiteral("%1 cortes").arg(alignment.cuts);
    }
    QString summary = parts.join(QStringLiteral(", "));
    summary += alignment.confidence >= syncing::kClearConfidence
                   ? QStringLiteral("; coincidencia clara")
                   : QStringLiteral("; coincidencia dudosa");
    // Zero adds nothing; one needs its own sentence because the Spanish verbs and nouns change
    // with the number.
    if (alignment.following == 1) {
        summary += QStringLiteral("; 1 tramo que no coincide sigue a sus vecinos");
    } else if (alignment.following > 1) {
        summary += QStringLiteral("; %1 tramos que no coinciden siguen a sus vecinos")
                       .arg(alignment.following);
    }
    return summary;
}

QString AlignmentSummary(const jobs::SyncFound& found) {
    const QString summary = AlignmentSummary(found.alignment);
    if (!found.track) {
        return summary;
    }
    const QString track = QStringLiteral("pista %1").arg(found.track->number);
    // A track without a language is named by its number alone, "pista 2, …". Number and language
    // go in through one arg call, so a "%1" inside the language text is not taken for a place
    // marker.
    return (found.track->language.isEmpty()
                ? track
                : QStringLiteral("%1 (%2)").arg(track, found.track->language)) +
           QStringLiteral(", ") + summary;
}

// Each case sets the sentence that follows the file name. The two cases about the module also set
// below, the loader's own words, which are kept apart because they are not a Spanish sentence of
// this program.
QString MediaFailure(const QString& path, const media::MediaError& error) {
    QString sentence;
    QString below;
    switch (error.kind) {
    case media::MediaErrorKind::CannotOpen:
        // FFmpeg gives the system's error number, negated, where the system refused.
        sentence = error.code < 0 && error.code > -4096
                       ? FileMessage(files::SystemError(files::FileAction::Read, -error.code))
                       : QStringLiteral("No se reconoce como película ni como archivo de sonido.");
        break;
    case media::MediaErrorKind::NotRegular:
        sentence = FileMessage(
            files::Refusal(files::FileErrorKind::NotRegularFile, files::FileAction::Read));
        break;
    case media::MediaErrorKind::ChangedWhileRead:
        sentence = FileMessage(
            files::Refusal(files::FileErrorKind::ChangedWhileRead, files::FileAction::Read));
        break;
    case media::MediaErrorKind::NoAudio:
        sentence = QStringLiteral("No tiene sonido.");
        break;
    case media::MediaErrorKind::NoSuchTrack:
        // For this kind the code is the number of sound tracks the film has, not an error number.
        sentence = error.code == 1
                       ? QStringLiteral("Solo tiene una pista de sonido.")
                       : QStringLiteral("Solo tiene %1 pistas de sonido.").arg(error.code);
        break;
    case media::MediaErrorKind::Unreadable:
        sentence = QStringLiteral("Su sonido no se puede leer.");
        break;
    case media::MediaErrorKind::OutOfMemory:
        sentence = QStringLiteral("No hay memoria suficiente para leer su sonido.");
        break;
    case media::MediaErrorKind::Cancelled:
        sentence = QStringLiteral("Se canceló la lectura del sonido.");
        break;
    case media::MediaErrorKind::NoModule:
        sentence = QStringLiteral("Falta la parte de Varnoli que lee el sonido (%1); vuelva a "
                                  "instalar el programa.")
                       .arg(QString::fromLatin1(media::kModuleFile));
        below = QString::fromStdString(error.detail);
        break;
    case media::MediaErrorKind::OtherVersion:
        sentence = QStringLiteral("El módulo de lectura de películas es de otra versión del "
                                  "programa.");
        below = QString::fromStdString(error.detail);
        break;
    }
    // Joined with + and not with arg, so a "%1" in the file name or in the detail stays as it is.
    const QString message = u'«' + FileName(path) + QStringLiteral("»: ") + sentence;
    return below.isEmpty() ? message : message + QStringLiteral("\n\n") + below;
}

QString ReferenceFailureMessage(const QString& path, timing::ReferenceFailure failure) {
    QString sentence;
    switch (failure) {
    case timing::ReferenceFailure::FramesWithoutRate:
        sentence = QStringLiteral("Sus tiempos se cuentan en fotogramas (MicroDVD) y no dice "
                                  "cuántos fotogramas por segundo tiene la película: no se ha "
                                  "cambiado nada. Escriba esa velocidad en una primera línea "
                                  "como {1}{1}23.976.");
        break;
    }
    return QStringLiteral("«%1»: %2").arg(FileName(path), sentence);
}

// toSubtitle changes only what the reference is called. NoCues and Cancelled do not depend on the
// reference and read the same for both. NoSpeech against a subtitle means that no times could be
// read from it.
QString AlignFailureMessage(syncing::AlignFailure failure, bool toSubtitle) {
    switch (failure) {
    case syncing::AlignFailure::NoCues:
        return QStringLiteral("Los subtítulos no tienen ninguna línea de tiempos que se pueda "
                              "leer: no se ha cambiado nada.");
    case syncing::AlignFailure::NoSpeech:
        return toSubtitle ? QStringLiteral("Los subtítulos de referencia no tienen ninguna línea "
                                           "de tiempos que se pueda leer: no se ha cambiado nada.")
                          : QStringLiteral("No se oye hablar en la película: no se ha cambiado "
                                           "nada.");
    case syncing::AlignFailure::Cancelled:
        return QStringLiteral("Se canceló la búsqueda de los tiempos: no se ha cambiado nada.");
    case syncing::AlignFailure::TooShort:
        return toSubtitle ? QStringLiteral("Los subtítulos o los de referencia son demasiado "
                                           "cortos para estar seguro de dónde van: no se ha "
                                           "cambiado nada.")
                          : QStringLiteral("Los subtítulos o la película son demasiado cortos "
                                           "para estar seguro de dónde van: no se ha cambiado "
                                           "nada.");
    case syncing::AlignFailure::NotConfident:
        // Leaves the switch for the sentence at the end of the function.
        break;
    }
    return toSubtitle ? QStringLiteral("Los subtítulos no coinciden con los de referencia: "
                                       "no se ha cambiado nada.")
                      : QStringLiteral("Los subtítulos no coinciden con lo que se oye en la "
                                       "película: no se ha cambiado nada.");
}

// The alternatives are tried one by one, and the reference's path goes to those whose message
// names the file.
QString SyncFailureText(const QString& reference, const jobs::SyncFailure& failure) {
    if (const auto* error = std::get_if<media::MediaError>(&failure)) {
        return MediaFailure(reference, *error);
    }
    if (const auto* error = std::get_if<files::FileError>(&failure)) {
        return LoadFailure(reference, *error);
    }
    if (const auto* read = std::get_if<timing::ReferenceFailure>(&failure)) {
        return ReferenceFailureMessage(reference, *read);
    }
    // The last alternative is taken without a test: std::get throws std::bad_variant_access for
    // another type, so a type added to SyncFailure needs its own branch above. Whether the
    // reference is a subtitle is judged from its name.
    return AlignFailureMessage(std::get<syncing::AlignFailure>(failure),
                               files::IsSubtitleName(reference));
}

QString SyncProgress(const QString& film) {
    return QStringLiteral("Escuchando «%1»…").arg(FileName(film));
}

QString SyncCancel() {
    return QStringLiteral("Cancelar");
}

QString TargetIsReference(bool toSubtitle) {
    return toSubtitle ? QStringLiteral("El destino son los subtítulos de referencia: no se ha "
                                       "guardado nada.")
                      : QStringLiteral("El destino es la película: no se ha guardado nada.");
}

QString ListeningProgress(const QString& name, int percent) {
    // The name is shown as given, not cut out of a path. The percentage is padded to three places,
    // so 7, 40 and 100 give lines of equal length, and a line rewritten in place leaves no remains
    // of a longer one.
    return QStringLiteral("escuchando «%1»… %2 %").arg(name).arg(percent, 3);
}

} // namespace texts
