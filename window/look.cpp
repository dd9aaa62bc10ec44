// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/look.h"

#include <QCoreApplication>
#include <QPalette>

namespace window {

namespace {

// "Segoe UI" is a Windows font: the free humanist sans serifs stand in for it, set once as
// the application starts, before any control asks for a font.
void SubstituteSegoeUi() {
    QFont::insertSubstitutions(
        QStringLiteral("Segoe UI"),
        {QStringLiteral("Noto Sans"), QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")});
}

} // namespace

// Runs from the application's constructor. The window library is linked statically, and this
// file stays in every program that shows a control, since SegoeUi below is what gives them
// their fonts.
Q_COREAPP_STARTUP_FUNCTION(SubstituteSegoeUi)

QFont SegoeUi(double points) {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(points);
    return font;
}

QPalette FixedPalette() {
    // Qt's own light palette.
    struct RoleColors {
        QPalette::ColorRole role;
        QRgb enabled;
        QRgb disabled;
    };
    static constexpr RoleColors kRoles[] = {
        {QPalette::WindowText, 0xFF000000, 0xFFBEBEBE},
        {QPalette::Button, 0xFFEFEFEF, 0xFFEFEFEF},
        {QPalette::Light, 0xFFFFFFFF, 0xFFFFFFFF},
        {QPalette::Midlight, 0xFFCACACA, 0xFFCACACA},
        {QPalette::Dark, 0xFF9F9F9F, 0xFFBEBEBE},
        {QPalette::Mid, 0xFFB8B8B8, 0xFFB8B8B8},
        {QPalette::Text, 0xFF000000, 0xFFBEBEBE},
        {QPalette::BrightText, 0xFFFFFFFF, 0xFFFFFFFF},
        {QPalette::ButtonText, 0xFF000000, 0xFFBEBEBE},
        {QPalette::Base, 0xFFFFFFFF, 0xFFEFEFEF},
        {QPalette::Window, 0xFFEFEFEF, 0xFFEFEFEF},
        {QPalette::Shadow, 0xFF767676, 0xFFB1B1B1},
        {QPalette::Highlight, 0xFF308CC6, 0xFF919191},
        {QPalette::HighlightedText, 0xFFFFFFFF, 0xFFFFFFFF},
        {QPalette::Link, 0xFF0000FF, 0xFF0000FF},
        {QPalette::LinkVisited, 0xFFFF00FF, 0xFFFF00FF},
        {QPalette::AlternateBase, 0xFFF7F7F7, 0xFFF7F7F7},
        {QPalette::ToolTipBase, 0xFFFFFFDC, 0xFFFFFFDC},
        {QPalette::ToolTipText, 0xFF000000, 0xFF000000},
        {QPalette::PlaceholderText, 0x80000000, 0x80000000},
    };
    QPalette palette;
    for (const auto& colors : kRoles) {
        palette.setColor(QPalette::Active, colors.role, QColor::fromRgba(colors.enabled));
        palette.setColor(QPalette::Inactive, colors.role, QColor::fromRgba(colors.enabled));
        palette.setColor(QPalette::Disabled, colors.role, QColor::fromRgba(colors.disabled));
    }
    return palette;
}

void SetBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
    }
    widget->setPalette(palette);
}

} // namespace window
