// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/command_line_messages.h"

#include <QStringList>

namespace texts {
namespace {

// Holds the wording for a run without a window: two fixed hints and the help paragraph on exit
// statuses. That paragraph is built from the table below, so a status added there appears in the
// help with no other change, in table order.
struct StatusMeaning {
    int status;
    const char* meaning;
};

// By status, as app/ gives them. A doubtful match of --sync-to is saved, and says so.
constexpr StatusMeaning kExitStatuses[] = {
    {0, "guardado (con --sync-to también una coincidencia dudosa: el resumen lo dice)"},
    {1, "no se pudo leer ARCHIVO o REFERENCIA (o no hay sesión gráfica para la ventana)"},
    {2, "no se pudo calibrar: el tiempo, la segunda línea o una línea de tiempos del archivo, o "
        "--sync-to no halló dónde van los subtítulos (no coinciden con REFERENCIA, son "
        "demasiado cortos para estar seguro, no se oye hablar o no hay líneas de tiempos)"},
    {3, "no se pudo guardar (o el destino es REFERENCIA)"},
    {64, "uso incorrecto"},
    {130, "interrumpido con Ctrl+C antes de guardar nada"},
};

} // namespace

QString WindowWithoutDisplay() {
    return QStringLiteral("La ventana necesita una sesión gráfica (DISPLAY o WAYLAND_DISPLAY); "
                          "--first-cue calibra sin ella.");
}

QString NoOptionsMeansTheWindow() {
    return QStringLiteral("Sin opciones, varnoli abre la ventana.");
}

QString ExitStatusHelp() {
    QStringList statuses;
    // The binding takes the struct's two fields in order, so a further field would need a name
    // here too.
    for (const auto& [status, meaning] : kExitStatuses) {
        statuses << QString::number(status) + u' ' + QString::fromUtf8(meaning);
    }
    // Entries are joined by "; " and the full stop is added once, giving "Estado de salida: 0
    // guardado …; 130 interrumpido …." The meanings therefore contain no semicolon and end without
    // a stop.
    return QStringLiteral("Estado de salida: ") + statuses.join(QStringLiteral("; ")) + u'.';
}

} // namespace texts
