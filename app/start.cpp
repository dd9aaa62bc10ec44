// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start.h"

#include <cstdio>
#include <variant>

#include <QGuiApplication>
#include <QLocale>

#include "app/command_line.h"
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

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

int Fail(ExitStatus status, const QString& message) {
    Print(stderr, QStringLiteral("varnoli: %1\n").arg(message));
    return status;
}

} // namespace

std::unique_ptr<window::frmVarnoli> OpenWindow(const QStringList& arguments) {
    SetIdentity();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.varnoli.Varnoli"));
    const QString languageFile =
        texts::FindLanguageFile(texts::LanguageFilePlaces(QCoreApplication::applicationFilePath()));
    auto window = std::make_unique<window::frmVarnoli>(languageFile);
    // A language file puts the window in another language, most likely the system's.
    texts::InstallQtTranslations(languageFile.isEmpty() ? kInterfaceLocale : QLocale::system(),
                                 window.get());
    window->show();
    const Command command = ParseCommandLine(arguments);
    if (const auto* files = std::get_if<OpenFiles>(&command)) {
        window->openFiles(files->paths);
    }
    return window;
}

int RunWithoutWindow(const QStringList& arguments) {
    SetIdentity();
    texts::InstallQtTranslations(kInterfaceLocale, QCoreApplication::instance());
    const Command command = ParseCommandLine(arguments);
    if (const auto* text = std::get_if<ShowText>(&command)) {
        Print(stdout, text->text);
        return kWritten;
    }
    if (const auto* error = std::get_if<UsageError>(&command)) {
        return Fail(kUsageError, error->message);
    }
    if (const auto* job = std::get_if<RetimeJob>(&command)) {
        const RetimeOutcome outcome = Retime(*job);
        return outcome.status == kWritten ? kWritten : Fail(outcome.status, outcome.message);
    }
    // OpensWindow sends file names alone to the window.
    return Fail(kUsageError, QStringLiteral("Sin opciones, varnoli abre la ventana."));
}

} // namespace app
