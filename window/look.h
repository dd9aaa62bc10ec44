// SPDX-License-Identifier: GPL-3.0-or-later
// Colours, fonts and the helpers that give a control its look.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include "window/twips.h"

namespace window {

inline const QColor kBlack = BgrColor(0x000000);
inline const QColor kWhite = BgrColor(0xFFFFFF);
inline const QColor kLightGrey = BgrColor(0xE0E0E0);
inline const QColor kGrey = BgrColor(0xC0C0C0);
inline const QColor kDarkGrey = BgrColor(0x404040);

// "Segoe UI" at the given size; a free humanist sans serif stands in where it is missing.
QFont SegoeUi(double points);

// The light palette the window is drawn with, every role of every group set, so that no system
// palette (a dark one, say) shows through any control: text, selection, placeholder, disabled
// text and the scroll bars' roles alike.
QPalette FixedPalette();

void SetBackground(QWidget* widget, const QColor& color);
// Only the enabled looks: a disabled control keeps the style's greyed text.
void SetTextColor(QWidget* widget, const QColor& color);

} // namespace window
