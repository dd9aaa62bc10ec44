// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace texts {

// Loads Qt's "qtbase" catalogue for the locale from Qt's own translations folder and registers it
// with the application; a translator that finds none is deleted at once, not left to owner.
bool InstallQtTranslations(const QLocale& locale, QObject* owner) {
    auto* translator = new QTranslator(owner);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace texts
