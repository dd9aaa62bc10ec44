// SPDX-License-Identifier: GPL-3.0-or-later
// Loads one large file, as the window's drop would, and says how long it took and how much
// memory it held: `large_inputs load FILE` through the file layer alone, `large_inputs window
// FILE` dropped into the real window offscreen, until its collapse has ended and it has painted;
// `large_inputs calibrate FILE` then presses Enter in the milliseconds box too.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <variant>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "files/loading.h"
#include "texts/file_messages.h"
#include "window/main_window.h"

namespace {

// Measures one run by wall clock and by the peak memory of the whole process. main picks the mode:
// Load calls the file layer directly, while Window sends synthetic drag, drop and key events to
// the real widgets and runs the event loop itself. Both report their peaks through this function.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so a later
    // figure includes everything before it.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int Load(const QString& path) {
    const auto start = std::chrono::steady_clock::now();
    const auto read = files::ReadTextFile(path);
    // The clock stops before anything is printed, and a refusal is timed just as a successful read
    // is.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (const auto* error = std::get_if<files::FileError>(&read)) {
        std::printf("refused in %.3f s, peak %.0f MB: %s\n", took.count(), PeakMegabytes(),
                    qPrintable(texts::FileMessage(*error)));
        return 1;
    }
    std::printf("read %zu lines in %.3f s, peak %.0f MB\n",
                std::get<files::TextFile>(read).document.size(), took.count(), PeakMegabytes());
    return 0;
}

int Window(int argc, char* argv[], const QString& path, bool calibrate) {
    // Must be set before QApplication is constructed, since that is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    window::frmVarnoli window(QStringLiteral("/nonexistent/varnoli.ini"));
    // Prints the text and answers Ok at once, so a message passed to this sink waits for no click.
    window.setMessageSink([](QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
        std::printf("message: %s\n", qPrintable(text));
        return QMessageBox::Ok;
    });
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);

    // The clock starts only after the window has been shown, so start-up is left out of the time.
    const auto start = std::chrono::steady_clock::now();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // Widgets and the timer are found by object name. findChild returns null for an unknown name,
    // so a rename in the window must be repeated here.
    auto* zone = window.findChild<QWidget*>(QStringLiteral("frmeHere"));
    // The enter event goes first, as in a real drag. Both events only point to data, which must
    // outlive them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    auto* timer = window.findChild<QTimer*>(QStringLiteral("tmrOpen"));
    // Runs the event loop until the timer has stopped and at least 50 ms have passed, which leaves
    // time for a timer that starts late. The time reported is therefore never under 0.05 s.
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer->isActive() ||
             std::chrono::steady_clock::now() - start < std::chrono::milliseconds(50));
    // repaint draws at once, where update would only queue the work, so the painting falls inside
    // the measured time.
    window.repaint();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("dropped, collapsed and painted in %.3f s, peak %.0f MB\n", took.count(),
                PeakMegabytes());
    if (calibrate) {
        auto* milliseconds = window.findChild<QWidget*>(QStringLiteral("txtTiempo3"));
        QTest::keyClick(milliseconds, Qt::Key_Return);
        window.repaint();
        // Still counted from the drop, so this time includes the load; the calibration's share is
        // the difference between the two figures.
        took = std::chrono::steady_clock::now() - start;
        std::printf("and calibrated by %.3f s, peak %.0f MB\n", took.count(), PeakMegabytes());
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && QByteArrayView(argv[1]) == "load") {
        return Load(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 &&
        (QByteArrayView(argv[1]) == "window" || QByteArrayView(argv[1]) == "calibrate")) {
        return Window(argc, argv, QString::fromLocal8Bit(argv[2]),
                      QByteArrayView(argv[1]) == "calibrate");
    }
    std::fprintf(stderr, "usage: large_inputs load|window|calibrate FILE\n");
    return 64;
}
