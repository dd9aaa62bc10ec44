// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/calibration_failure.h"

namespace texts {

// Turns a calibration failure into the Spanish sentence that explains it. The cause picks the
// sentence, and the failure's text and index fill it in; the index counts from zero and means a
// time box for one cause and a line of the file for others. The remaining functions give fixed
// sentences for cases that carry no such details.
QString CalibrationFailureCause(const timing::CalibrationFailure& failure) {
    using Cause = timing::CalibrationFailure::Cause;
    const QString text = QString::fromStdString(failure.text);
    const QString line = QString::number(failure.index + 1);
    switch (failure.cause) {
    case Cause::BoxNotANumber: {
        static const char* const kBoxes[] = {"Horas", "Minutos", "Segundos", "Milisegundos"};
        // Index 2 names "Segundos"; the remainder keeps the lookup inside the four names. Passing
        // both values to one arg() keeps a "%1" typed by the user from being replaced.
        return QStringLiteral("%1: «%2» no es un número.")
            .arg(QString::fromUtf8(kBoxes[failure.index % 4]), text);
    }
    case Cause::NoSecondLine:
        return QStringLiteral(
            "El archivo no tiene segunda línea, la que da el tiempo del primer subtítulo.");
    case Cause::SecondLineNoTime:
        return QStringLiteral("La segunda línea no es una línea de tiempos: «%1».").arg(text);
    case Cause::TimingLineUnreadable:
        return QStringLiteral("La línea %1 no es una línea de tiempos completa: «%2».")
            .arg(line, text);
    case Cause::TimeLimit:
        return QStringLiteral("Con ese tiempo, la línea %1 pasaría del límite de 596 horas.")
            .arg(line);
    case Cause::TooLarge:
        return QStringLiteral("El archivo calibrado pasaría del tamaño máximo de 2 GiB.");
    }
    return {};
}

QString CalibrationWithoutFile() {
    return QStringLiteral("No hay ningún archivo abierto: no hay nada que calibrar.");
}

QString TwoPointsDrawNoLine() {
    return QStringLiteral("El primer y el último subtítulo no dejan trazar una recta: sus tiempos "
                          "de inicio deben ser distintos y seguir el mismo orden en el archivo y "
                          "en la película.");
}

} // namespace texts
