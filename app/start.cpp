// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <stop_token>
#include <thread>
#include <variant>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include "texts/command_line_messages.h"
#include "texts/interface_texts.h"
#include "texts/qt_translations.h"
#include "texts/sync_messages.h"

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
    return [name = QFileInfo(job.syncTo).fileName(), shown = -1](double fraction) mutable {
        const int percent = static_cast<int>(fraction * 100);
        if (percent == shown) {
            return;
        }
        shown = percent;
        std::fprintf(stderr, "\rvarnoli: %s\033[K",
                     texts::ListeningProgress(name, percent).toLocal8Bit().constData());
        std::fflush(stderr);
    };
}

// Ctrl+C (SIGINT) or SIGTERM during a job asks it to stop, so that it writes nothing and the
// program ends its progress line and exits as interrupted. The signals are blocked in every
// thread and taken by one that waits for them, so that no handler runs amid the job's work.
class Interruption {
public:
    Interruption() {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        // Before the job starts any thread: each one inherits the mask.
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        m_waiter = std::thread([this] {
            int signal = 0;
            while (sigwait(&m_signals, &signal) == 0 && !m_done) {
                m_signal = signal;
                m_stop.request_stop();
            }
        });
    }
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;
    // The signals stay blocked: one that comes now has nothing left to stop.
    ~Interruption() {
        m_done = true;
        pthread_kill(m_waiter.native_handle(), SIGTERM);
        m_waiter.join();
    }

    std::stop_token token() const { return m_stop.get_token(); }
    // The signal that asked for the stop, or 0.
    int signal() const { return m_signal; }

private:
    sigset_t m_signals;
    std::stop_source m_stop;
    std::atomic<bool> m_done = false;
    std::atomic<int> m_signal = 0;
    std::thread m_waiter;
};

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
    return Fail(kNoDisplay, texts::WindowWithoutDisplay());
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
        int signal = 0;
        const RetimeOutcome outcome = [&] {
            const Interruption interruption;
            RetimeOutcome ran = Retime(*job, interruption.token(), progress);
            signal = interruption.signal();
            return ran;
        }();
        if (outcome.status == kInterrupted) {
            // The progress line stays as it was when the user stopped it, ended.
            if (progress) {
                std::fputs("\n", stderr);
            }
            return 128 + (signal != 0 ? signal : SIGINT);
        }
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
    return Fail(kUsageError, texts::NoOptionsMeansTheWindow());
}

} // namespace app
