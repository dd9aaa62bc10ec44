// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/command_line_messages.h"

namespace texts {

QString WindowWithoutDisplay() {
    return QStringLiteral("La ventana necesita una sesión gráfica (DISPLAY o WAYLAND_DISPLAY); "
                          "--first-cue calibra sin ella.");
}

QString NoOptionsMeansTheWindow() {
    return QStringLiteral("Sin opciones, varnoli abre la ventana.");
}

} // namespace texts
