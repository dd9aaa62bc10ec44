// SPDX-License-Identifier: GPL-3.0-or-later
// The seven texts of the window that a language file beside the program can replace.
#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QStringList>

namespace texts {

struct InterfaceTexts {
    QString dropPrompt;
    QString calibrateButton;
    QString saveButton;
    std::array<QString, 3> mensajes; // the hint, the calibration failure, the save failure
    QString optionItem;
};

InterfaceTexts BuiltInTexts();

// The cause shown below the calibration failure when memory runs out during the pass.
QString CalibrationOutOfMemory();

// <folder of the executable>/<its name without extension>.ini
QString LanguageFilePath(const QString& executablePath);

// Where the language file (named as above) is looked for, in order: beside the executable, in
// the user's configuration folder (QStandardPaths::AppConfigLocation), in dataFolder (by
// default <prefix>/share/varnoli of the prefix the executable is installed in).
QStringList LanguageFilePlaces(const QString& executablePath);
QStringList LanguageFilePlaces(const QString& executablePath, const QString& dataFolder);

// The first of places that exists, or an empty text when none does.
QString FindLanguageFile(const QStringList& places);

// Line n of the file is text n, taken whole; missing lines give empty texts. Nothing when
// the file cannot be read, or path is empty.
std::optional<InterfaceTexts> ReadLanguageFile(const QString& path);

} // namespace texts
