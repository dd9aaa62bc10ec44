// SPDX-License-Identifier: GPL-3.0-or-later
// A film dropped with its subtitles: the map found is applied at once and said, "Cancelar" or
// a refusal leaves everything as it was.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <QAccessible>
#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "window_fixture.h"

namespace {

using namespace std::chrono_literals;

// Subtitles timed for 25 fps on a 24 fps film, 2 s late: what a sync to the film would find.
syncing::Alignment TwentyFiveToTwentyFour() {
    syncing::Alignment found;
    found.map.segments = {{0, 25.0 / 24.0, -2000}};
    found.offsetMs = 10500 * (25.0 / 24.0 - 1) - 2000;
    found.rate = 25.0 / 24.0;
    found.frameRates = std::pair{24.0, 25.0};
    found.confidence = 20;
    return found;
}

class FilmDropTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        subtitles = WriteFile(QStringLiteral("Film.srt"), SmallFilm());
        film = WriteFile(QStringLiteral("Film.mkv"), "not read by the jobs of these tests");
    }
    // Presses "Calibrar" as a click does.
    void Calibrate() { QTest::mouseClick(Control<QWidget>("lblBoton0"), Qt::LeftButton); }
    QStringList BoxTexts() const {
        QStringList texts;
        for (const char* name : {"txtTiempo0", "txtTiempo1", "txtTiempo2", "txtTiempo3"}) {
            texts << Box(name)->text();
        }
        return texts;
    }

    // The job that finds TwentyFiveToTwentyFour.
    void FindTwentyFiveToTwentyFour() {
        window->setSyncJob([](const QString&, const std::vector<timing::CueTime>&, std::stop_token,
                              const std::function<void(double)>&) {
            return jobs::SyncOutcome{TwentyFiveToTwentyFour()};
        });
    }
    // Does what the user does once the progress dialog shows: on a loaded machine it may show
    // later than any fixed delay, and a hidden dialog takes no click.
    void OnceTheDialogShows(std::function<void(QProgressDialog*)> press) {
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, press = std::move(press)] {
            auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("dlgSync"));
            if (dialog != nullptr && dialog->isVisible()) {
                poll->stop();
                poll->deleteLater();
                press(dialog);
            }
        });
        poll->start(10);
    }
    QString Announced() const {
        return QAccessible::queryAccessibleInterface(Control("List1"))
            ->text(QAccessible::Description);
    }

    QString subtitles;
    QString film;
    std::vector<QString> asked; // the references the job was given
};

const char* const kFound = "Sincronizado con «Film.mkv»: desplazamiento -1,56 s, 24 → 25 fps, sin "
                           "cortes; coincidencia clara.";

TEST_F(FilmDropTest, AFilmAndItsSubtitlesInEitherOrderAreSyncedAtOnce) {
    for (const bool filmFirst : {false, true}) {
        Open();
        asked.clear();
        window->setSyncJob([this](const QString& reference,
                                  const std::vector<timing::CueTime>& cues, std::stop_token,
                                  const std::function<void(double)>& progress) {
            asked.push_back(reference);
            EXPECT_EQ(cues.size(), 2u);
            progress(0.5);
            return jobs::SyncOutcome{TwentyFiveToTwentyFour()};
        });
        DropFiles(filmFirst ? QStringList{film, subtitles} : QStringList{subtitles, film});
        TickToEnd();
        ASSERT_EQ(asked, std::vector<QString>{film}) << filmFirst;
        ASSERT_EQ(messages.size(), 1u) << filmFirst;
        EXPECT_EQ(messages[0].icon, QMessageBox::Information) << filmFirst;
        EXPECT_EQ(messages[0].text, kFound) << filmFirst;
        EXPECT_EQ(Announced(), kFound) << filmFirst;
        // 10.5 s at 25 fps is 10.9375 s at 24, less 2 s: the list and the boxes show it.
        EXPECT_EQ(BoxTexts(), (QStringList{"00", "00", "08", "938"})) << filmFirst;
        EXPECT_EQ(Lines()[1], "00:00:08,938 --> 00:00:11,542") << filmFirst;
        EXPECT_EQ(Lines()[5], "00:01:00,500 --> 00:01:02,844") << filmFirst;
        // The save name is the subtitles', whatever the order.
        EXPECT_EQ(Box("txtName0")->text(), "Film") << filmFirst;
        EXPECT_EQ(Box("txtName1")->text(), "srt") << filmFirst;
        EXPECT_EQ(Control("lblBoton0")->toolTip(), "") << filmFirst;

        // Applied once: calibrating with the boxes as they are changes nothing.
        Calibrate();
        EXPECT_EQ(messages.size(), 1u) << filmFirst;
        EXPECT_EQ(Lines()[1], "00:00:08,938 --> 00:00:11,542") << filmFirst;
        EXPECT_EQ(Lines()[5], "00:01:00,500 --> 00:01:02,844") << filmFirst;
    }
}

TEST_F(FilmDropTest, CtrlSRightAfterTheSyncWritesTheSyncedCues) {
    FindTwentyFiveToTwentyFour();
    DropFiles({subtitles, film});
    TickToEnd();
    // The window is active again once the progress dialog is gone.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(FocusName(), "txtTiempo2");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(ReadFile(subtitles), "1\r\n"
                                   "00:00:08,938 --> 00:00:11,542\r\n"
                                   "\xC2\xA1Hola!\r\n"
                                   "\r\n"
                                   "2\r\n"
                                   "00:01:00,500 --> 00:01:02,844\r\n"
                                   "- \xC2\xBFQu\xC3\xA9 pasa?\r\n"
                                   "\r\n");
    EXPECT_TRUE(window->close());
    EXPECT_EQ(messages.size(), 1u);
}

// A film dropped on the list, once subtitles are in, or on the empty window before them.
TEST_F(FilmDropTest, AFilmDroppedOnTheListOrBeforeItsSubtitlesIsSyncedToThem) {
    for (const bool filmFirst : {false, true}) {
        Open();
        FindTwentyFiveToTwentyFour();
        const QPoint list = Control("List1")->geometry().center();
        if (filmFirst) {
            ASSERT_TRUE(DropAt({4, 200}, {film}));
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].icon, QMessageBox::Information);
            EXPECT_EQ(messages[0].text, "Suelte ahora los subtítulos de «Film.mkv».");
            EXPECT_EQ(Lines(), QStringList{});
            DropFiles({subtitles});
        } else {
            DropFiles({subtitles});
            TickToEnd();
            ASSERT_TRUE(DropAt(list, {film}));
        }
        ASSERT_EQ(messages.size(), filmFirst ? 2u : 1u);
        EXPECT_EQ(messages.back().text, kFound);
        EXPECT_EQ(Lines()[1], "00:00:08,938 --> 00:00:11,542");
        // The film waits for one drop of subtitles only.
        if (filmFirst) {
            DropFiles({subtitles});
            EXPECT_EQ(Lines()[1], "00:00:10,500 --> 00:00:13,000");
            EXPECT_EQ(messages.size(), 2u);
        }
    }
}

TEST_F(FilmDropTest, OfSeveralSubtitlesTheLastIsSyncedAndNamed) {
    FindTwentyFiveToTwentyFour();
    const QString other =
        WriteFile(QStringLiteral("Otro.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n");
    DropFiles({other, film, subtitles});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Sincronizado «Film.srt» con «Film.mkv»: desplazamiento -1,56 s, "
                                "24 → 25 fps, sin cortes; coincidencia clara.");
    EXPECT_EQ(Lines()[1], "00:00:08,938 --> 00:00:11,542");
    EXPECT_EQ(Box("txtName0")->text(), "Film");
}

TEST_F(FilmDropTest, ATimeTypedIntoTheBoxesMovesTheFirstCueAndKeepsTheRate) {
    window->setSyncJob([](const QString&, const std::vector<timing::CueTime>&, std::stop_token,
                          const std::function<void(double)>&) {
        return jobs::SyncOutcome{TwentyFiveToTwentyFour()};
    });
    DropFiles({subtitles});
    TickToEnd();
    // A film dropped on the loaded subtitles, alone.
    DropFiles({film});
    ASSERT_EQ(Box("txtTiempo2")->text(), "08");
    Box("txtTiempo2")->setText(QStringLiteral("09"));
    Box("txtTiempo3")->setText(QStringLiteral("000"));
    Calibrate();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Lines()[1], "00:00:09,000 --> 00:00:11,604");
    EXPECT_EQ(Lines()[5], "00:01:00,562 --> 00:01:02,906");
}

TEST_F(FilmDropTest, CancelarStopsTheWorkAndChangesNothing) {
    bool stopped = false;
    window->setSyncJob([&stopped](const QString&, const std::vector<timing::CueTime>&,
                                  std::stop_token stop,
                                  const std::function<void(double)>& progress) {
        // As long as a film takes, or until the user gives up.
        for (int i = 0; i < 1000 && !stop.stop_requested(); ++i) {
            progress(i / 1000.0);
            std::this_thread::sleep_for(10ms);
        }
        stopped = stop.stop_requested();
        return jobs::SyncOutcome{
            jobs::SyncFailure{media::MediaError{media::MediaErrorKind::Cancelled, 0, {}}}};
    });
    DropFiles({subtitles});
    TickToEnd();
    Box("txtTiempo2")->setText(QStringLiteral("12"));
    QString shown;
    OnceTheDialogShows([&shown](QProgressDialog* dialog) {
        EXPECT_EQ(QApplication::activeModalWidget(), dialog);
        shown = dialog->labelText();
        // A plain dialog, named for screen readers, and its bar too.
        EXPECT_FALSE(dialog->windowFlags() &
                     (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(dialog->accessibleName(), "Sincronización con la película");
        auto* bar = dialog->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->accessibleName(), "Progreso de la lectura del sonido");
        auto* cancel = dialog->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Cancelar");
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    DropFiles({film});
    EXPECT_TRUE(stopped);
    EXPECT_EQ(shown, "Escuchando «Film.mkv»…");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Box("txtTiempo2")->text(), "12");
    EXPECT_EQ(Lines()[1], "00:00:10,500 --> 00:00:13,000");
    EXPECT_EQ(Control("lblBoton0")->toolTip(), "");
    EXPECT_EQ(Announced(), "");
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("mnuView"))->isEnabled());
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("mnuUndo"))->isEnabled());
    // Nothing of the film is kept: "Calibrar" moves by the boxes alone.
    Box("txtTiempo3")->setText(QStringLiteral("000"));
    Calibrate();
    EXPECT_EQ(Lines()[1], "00:00:12,000 --> 00:00:14,500");
}

TEST_F(FilmDropTest, ACancelChangesNothingEvenWhenTheJobGoesOnToFindAMap) {
    // A press of the button, or Escape in the dialog.
    for (const bool byKey : {false, true}) {
        Open();
        std::atomic<bool> pressed = false;
        window->setSyncJob([&pressed](const QString&, const std::vector<timing::CueTime>&,
                                      std::stop_token,
                                      const std::function<void(double)>& progress) {
            // Deaf to the stop: it finishes its work once the user has given up on it.
            progress(0.5);
            for (int i = 0; i < 500 && !pressed; ++i) {
                std::this_thread::sleep_for(10ms);
            }
            return jobs::SyncOutcome{TwentyFiveToTwentyFour()};
        });
        DropFiles({subtitles});
        TickToEnd();
        Box("txtTiempo2")->setText(QStringLiteral("12"));
        const QStringList boxes = BoxTexts();
        const QStringList lines = Lines();
        OnceTheDialogShows([&](QProgressDialog* dialog) {
            if (byKey) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                auto* cancel = dialog->findChild<QPushButton*>();
                ASSERT_NE(cancel, nullptr);
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
            pressed = true;
        });
        DropFiles({film});
        ASSERT_TRUE(pressed) << byKey;
        EXPECT_TRUE(messages.empty()) << byKey;
        EXPECT_EQ(BoxTexts(), boxes) << byKey;
        EXPECT_EQ(Lines(), lines) << byKey;
        EXPECT_EQ(Control("lblBoton0")->toolTip(), "") << byKey;
        EXPECT_EQ(Announced(), "") << byKey;
        // Nothing to save: closing asks nothing.
        EXPECT_TRUE(window->close()) << byKey;
        EXPECT_TRUE(messages.empty()) << byKey;
    }
}

// A film that cannot be matched, after one that was: the window stays as the earlier sync
// left it, and says nothing of the new film but why it failed.
TEST_F(FilmDropTest, AFilmThatCannotBeMatchedSaysWhyAndLeavesNoTrace) {
    FindTwentyFiveToTwentyFour();
    DropFiles({subtitles, film});
    TickToEnd();
    ASSERT_EQ(messages.size(), 1u);
    window->setSyncJob([](const QString&, const std::vector<timing::CueTime>&, std::stop_token,
                          const std::function<void(double)>&) {
        return jobs::SyncOutcome{jobs::SyncFailure{syncing::AlignFailure::NotConfident}};
    });
    DropFiles({WriteFile(QStringLiteral("Other.mkv"), "")});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[1].text, "Los subtítulos no coinciden con lo que se oye en la película: "
                                "no se ha cambiado nada.");
    EXPECT_EQ(Box("txtTiempo2")->text(), "08");
    EXPECT_EQ(Lines()[1], "00:00:08,938 --> 00:00:11,542");
    EXPECT_EQ(Announced(), kFound);

    // New subtitles, then a film that fails: nothing of either film is left.
    DropFiles({subtitles});
    DropFiles({WriteFile(QStringLiteral("Other.mkv"), "")});
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(Announced(), "");
    EXPECT_EQ(Control("lblBoton0")->toolTip(), "");
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("mnuView"))->isEnabled());
    Box("txtTiempo2")->setText(QStringLiteral("12"));
    Calibrate();
    EXPECT_EQ(Lines()[1], "00:00:12,500 --> 00:00:15,000");
    EXPECT_EQ(Lines()[5], "00:01:02,000 --> 00:01:04,250");
}

TEST_F(FilmDropTest, NoSaveMayTakeTheFilmsPlace) {
    window->setSyncJob([](const QString&, const std::vector<timing::CueTime>&, std::stop_token,
                          const std::function<void(double)>&) {
        return jobs::SyncOutcome{TwentyFiveToTwentyFour()};
    });
    DropFiles({film, subtitles});
    TickToEnd();
    Box("txtName1")->setText(QStringLiteral("mkv"));
    QTest::keyClick(Box("txtName0"), Qt::Key_Return);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "No se puede guardar, verifique el nombre o tipo de archivo.\n\n"
                                "El destino es la película: no se ha guardado nada.");
    EXPECT_EQ(ReadFile(film), "not read by the jobs of these tests");
}

} // namespace
