// SPDX-License-Identifier: GPL-3.0-or-later
// The real window, offscreen: drop a generated film, calibrate it, save it, each step until
// the list has been painted. Argument: the film's cues (2,000 is a feature film, 1,000,000
// four and a half million lines).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <map>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>

#include <benchmark/benchmark.h>

#include "film.h"
#include "window/main_window.h"

namespace {

struct Session {
    Session() : window(QStringLiteral("/nonexistent/varnoli.ini")) {
        window.setMessageSink([](QMessageBox::Icon, const QString& text,
                                 QMessageBox::StandardButtons) -> QMessageBox::StandardButton {
            qFatal("unexpected message: %s", qPrintable(text));
        });
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        list = window.findChild<QAbstractItemView*>(QStringLiteral("List1"));
        // Until the first drop has collapsed the drop zone, it covers the list and nothing of
        // the list is painted.
        drop(2);
        auto* collapse = window.findChild<QTimer*>(QStringLiteral("tmrOpen"));
        while (collapse->isActive()) {
            QTimerEvent tick(collapse->timerId());
            QApplication::sendEvent(collapse, &tick);
        }
    }

    QString film(std::size_t cues) {
        auto& path = films[cues];
        if (path.isEmpty()) {
            path = dir.filePath(QStringLiteral("film-%1.srt").arg(cues));
            // Odd cues take four lines, even ones five.
            bench::WriteFilm(path.toStdString(), cues / 2 * 9 + cues % 2 * 4,
                             bench::FileBytes::Windows1252);
        }
        return path;
    }

    void drop(std::size_t cues) {
        QWidget* zone = window.findChild<QWidget*>(QStringLiteral("frmeHere"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(film(cues))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &drop);
        QApplication::sendPostedEvents(&window, QEvent::MetaCall);
        shown();
    }

    void click(const char* name) {
        QTest::mouseClick(window.findChild<QLabel*>(QString::fromLatin1(name)), Qt::LeftButton);
        shown();
    }

    // Until the list has laid out its rows, which it does from a timer, and painted them.
    void shown() {
        QApplication::sendPostedEvents();
        list->doItemsLayout();
        list->viewport()->repaint();
    }

    QTemporaryDir dir;
    std::map<std::size_t, QString> films;
    window::frmVarnoli window;
    QAbstractItemView* list = nullptr;
};

// Made by main, inside the application's lifetime, and gone before the application.
Session* theSession = nullptr;

std::size_t Cues(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0));
}

void BM_Drop(benchmark::State& state) {
    theSession->film(Cues(state));
    for (auto _ : state) {
        theSession->drop(Cues(state));
    }
}

// Right after a drop: scroll the list to its end and to its middle, painting it each time.
void BM_ScrollAfterDrop(benchmark::State& state) {
    QAbstractItemView* list = theSession->list;
    for (auto _ : state) {
        state.PauseTiming();
        theSession->drop(Cues(state));
        state.ResumeTiming();
        list->scrollToBottom();
        list->viewport()->repaint();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        list->viewport()->repaint();
    }
}

void BM_Calibrate(benchmark::State& state) {
    theSession->drop(Cues(state));
    for (auto _ : state) {
        theSession->click("lblBoton0");
    }
}

void BM_Save(benchmark::State& state) {
    theSession->drop(Cues(state));
    theSession->click("lblBoton0");
    for (auto _ : state) {
        theSession->click("lblBoton1");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Resident memory now, in bytes.
double Resident() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Ten calibrations after a drop, each kept for undo: what the steps hold beyond the document.
void BM_TenUndoSteps(benchmark::State& state) {
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        theSession->drop(Cues(state));
        theSession->click("lblBoton0");
        const double before = Resident();
        state.ResumeTiming();
        for (int i = 0; i < 10; ++i) {
            theSession->click("lblBoton0");
        }
        grown = Resident() - before;
    }
    state.counters["MB per step"] = grown / 10 / 1e6;
}

} // namespace

BENCHMARK(BM_TenUndoSteps)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Drop)->Arg(2'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollAfterDrop)
    ->Arg(2'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Calibrate)->Arg(2'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save)->Arg(2'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Session session;
        theSession = &session;
        benchmark::RunSpecifiedBenchmarks();
        theSession = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
