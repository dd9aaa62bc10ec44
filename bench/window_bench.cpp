// The real window, offscreen: drop a film of 1,000,000 lines, calibrate it, save it.
#include <sys/resource.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <benchmark/benchmark.h>

#include "film.h"
#include "window/main_window.h"

namespace {

constexpr std::size_t kLines = 1'000'000;

struct Session {
    Session() : window(QStringLiteral("/nonexistent/varnoli.ini")) {
        film = dir.filePath(QStringLiteral("film.srt"));
        bench::WriteFilm(film.toStdString(), kLines, bench::FileBytes::Windows1252);
        window.setMessageSink([](QMessageBox::Icon, const QString& text) {
            qFatal("unexpected message: %s", qPrintable(text));
        });
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    void drop() {
        QWidget* zone = window.findChild<QWidget*>(QStringLiteral("frmeHere"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(film)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &drop);
        QApplication::processEvents();
    }

    void click(const char* name) {
        QTest::mouseClick(window.findChild<QLabel*>(QString::fromLatin1(name)), Qt::LeftButton);
    }

    QTemporaryDir dir;
    QString film;
    window::frmVarnoli window;
};

// Made by main, inside the application's lifetime, and gone before the application.
Session* theSession = nullptr;

Session& TheSession() {
    return *theSession;
}

void BM_Drop(benchmark::State& state) {
    Session& session = TheSession();
    for (auto _ : state) {
        session.drop();
    }
}

// Right after a drop: scroll the list to its end and paint it.
void BM_ScrollAfterDrop(benchmark::State& state) {
    Session& session = TheSession();
    auto* list = session.window.findChild<QListView*>(QStringLiteral("List1"));
    for (auto _ : state) {
        state.PauseTiming();
        session.drop();
        state.ResumeTiming();
        list->scrollToBottom();
        list->viewport()->repaint();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        list->viewport()->repaint();
    }
}

void BM_Calibrate(benchmark::State& state) {
    Session& session = TheSession();
    for (auto _ : state) {
        session.click("lblBoton0");
    }
}

void BM_Save(benchmark::State& state) {
    Session& session = TheSession();
    for (auto _ : state) {
        session.click("lblBoton1");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(BM_Drop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollAfterDrop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Calibrate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);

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
