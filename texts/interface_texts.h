// The seven texts of the window that a language file beside the program can replace.
#pragma once

#include <array>
#include <optional>

#include <QString>

namespace texts {

struct InterfaceTexts {
    QString dropPrompt;
    QString calibrateButton;
    QString saveButton;
    std::array<QString, 3> mensajes; // the hint, the calibration failure, the save failure
    QString optionItem;
};

InterfaceTexts BuiltInTexts();

// <folder of the executable>/<its name without extension>.ini
QString LanguageFilePath(const QString& executablePath);

// Line n of the file is text n, taken whole; missing lines give empty texts. Nothing when
// the file cannot be read.
std::optional<InterfaceTexts> ReadLanguageFile(const QString& path);

} // namespace texts
