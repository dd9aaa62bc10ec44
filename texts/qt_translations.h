// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own strings (message-box buttons, context menus, the command line's help) in the
// interface's language.
#pragma once

#include <QLocale>
#include <QObject>

namespace texts {

// Installs the translations Qt came with for the locale's language; the translator is a child
// of owner and leaves with it. False when Qt has none for that language.
bool InstallQtTranslations(const QLocale& locale, QObject* owner);

} // namespace texts
