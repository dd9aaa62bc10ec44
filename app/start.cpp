// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <variant>

#include <unistd.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include "texts/interface_texts.h"
#include "texts/qt_translations.h"

namespace app {
namespace {

const QLocale kInterfaceLocale(QLocale::Spanish, QLocale::Spain);

// So that the user's configuration folder is ~/.config/varnoli.
void SetIdentity() {
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("varnoli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNOLI_VERSION));
}

// The program keeps no settings between runs, but Qt's file dialog writes its folder history
// to QtProject.conf in the user's configuration folder whenever it closes, with no way to tell
// it not to. Its settings go to a folder of this run's own instead, removed at exit.
void KeepNoSettings() {
    static const QTemporaryDir settings;
    if (settings.isValid()) {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, settings.path());
        }
    }
}

// On a terminal, how far the reading of a film's sound has come, on one line that the next
// message replaces; elsewhere (a pipe, a log) nothing.
std::function<void(double)> TerminalProgress(const RetimeJob& job) {
    if (job.syncTo.isEmpty() || !::isatty(STDERR_FILENO)) {
        return {};
    }
    const QByteArray name = QFileInfo(job.syncTo).fileName().toLocal8Bit();
    return [name, shown = -1](double fraction) mutable {
        const int percent = static_cast<int>(fraction * 100);
        if (percent == shown) {
            return;
        }
        shown = percent;
        std::fprintf(stderr, "\rvarnoli: escuchando «%s»… %3d %%\033[K", name.constData(), percent);
        std::fflush(stderr);
    };
}

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

int Fail(ExitStatus status, const QString& message) {
    Print(stderr, QStringLiteral("varnoli: %1\n").arg(message));
    return status;
}

} // namespace

bool HasDisplay() {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return true;
    }
    // "name:options;name:options", tried in turn: X11 and Wayland need the variables above.
    const QStringList platforms =
        qEnvironmentVariable("QT_QPA_PLATFORM").split(u';', Qt::SkipEmptyParts);
    return std::any_of(platforms.begin(), platforms.end(), [](const QString& platform) {
        const QString name = platform.section(u':', 0, 0).trimmed();
        return !name.isEmpty() && name != QLatin1String("xcb") &&
               !name.startsWith(QLatin1String("wayland"));
    });
}

int NoDisplay() {
    return Fail(
        kNoDisplay,
        QStringLiteral("La ventana necesita una sesión gráfica (DISPLAY o WAYLAND_DISPLAY); "
                       "--first-cue calibra sin ella."));
}

std::unique_ptr<window::frmVarnoli> OpenWindow(const QStringList& files) {
    SetIdentity();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.varnoli.Varnoli"));
    KeepNoSettings();
    const QString languageFile =
        texts::FindLanguageFile(texts::LanguageFilePlaces(QCoreApplication::applicationFilePath()));
    auto window = std::make_unique<window::frmVarnoli>(languageFile);
    // A language file puts the window in another language, most likely the system's.
    texts::InstallQtTranslations(languageFile.isEmpty() ? kInterfaceLocale : QLocale::system(),
                                 window.get());
    window->show();
    window->openFiles(files);
    return window;
}

int RunWithoutWindow(const Command& command) {
    SetIdentity();
    texts::InstallQtTranslations(kInterfaceLocale, QCoreApplication::instance());
    if (std::holds_alternative<ShowHelp>(command)) {
        Print(stdout, HelpText());
        return kWritten;
    }
    if (const auto* text = std::get_if<ShowText>(&command)) {
        Print(stdout, text->text);
        return kWritten;
    }
    if (const auto* error = std::get_if<UsageError>(&command)) {
        return Fail(kUsageError, error->message);
    }
    if (const auto* job = std::get_if<RetimeJob>(&command)) {
        const auto progress = TerminalProgress(*job);
        const RetimeOutcome outcome = Retime(*job, progress);
        if (progress) {
            std::fputs("\r\033[K", stderr);
        }
        if (outcome.status != kWritten) {
            return Fail(outcome.status, outcome.message);
        }
        if (!outcome.message.isEmpty()) {
            Print(stderr, QStringLiteral("varnoli: %1\n").arg(outcome.message));
        }
        return kWritten;
    }
    // Files alone open the window.
    return Fail(kUsageError, QStringLiteral("Sin opciones, varnoli abre la ventana."));
}

} // namespace app
