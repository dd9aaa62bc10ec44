// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+Z and Ctrl+Shift+Z across syncs and calibrations, back to the file as it was loaded.
#include <QAction>
#include <QApplication>
#include <QTest>

#include "window_fixture.h"

namespace {

class UndoTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        subtitles = WriteFile(QStringLiteral("Film.srt"), SmallFilm());
        film = WriteFile(QStringLiteral("Film.mkv"), "not read");
        // Two seconds early, nothing else.
        window->setSyncJob([](const QString&, const std::vector<timing::CueTime>&, std::stop_token,
                              const std::function<void(double)>&) {
            syncing::Alignment found;
            found.map.segments = {{0, 1, -2000}};
            found.offsetMs = -2000;
            found.confidence = 20;
            return jobs::SyncOutcome{found};
        });
    }
    // The keys, from a time box, where the focus is after every step.
    void Press(Qt::KeyboardModifiers modifiers) {
        // The window is active again once the progress dialog of a sync is gone.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_EQ(FocusName(), "txtTiempo2");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, modifiers);
    }
    void Undo() { Press(Qt::ControlModifier); }
    void Save() {
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    }
    void Redo() { Press(Qt::ControlModifier | Qt::ShiftModifier); }
    QAction* Action(const char* name) const {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    // The first cue's line and the seconds and milliseconds boxes.
    QStringList Shown() const {
        return {Lines()[1], Box("txtTiempo2")->text(), Box("txtTiempo3")->text()};
    }
    bool ClosingAsks() {
        answer = QMessageBox::Cancel;
        const std::size_t before = messages.size();
        const bool closed = window->close();
        if (closed) {
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
            Box("txtTiempo2")->setFocus();
        }
        return messages.size() > before && !closed;
    }

    QString subtitles;
    QString film;
};

const QStringList kLoaded = {"00:00:10,500 --> 00:00:13,000", "10", "500"};
const QStringList kSynced = {"00:00:08,500 --> 00:00:11,000", "08", "500"};
const QStringList kCalibrated = {"00:00:12,000 --> 00:00:14,500", "12", "000"};

TEST_F(UndoTest, StepByStepBackToTheLoadedFileAndForwardAgain) {
    DropFiles({subtitles});
    TickToEnd();
    EXPECT_FALSE(Action("mnuUndo")->isEnabled());
    EXPECT_FALSE(Action("mnuRedo")->isEnabled());
    DropFiles({film});
    ASSERT_EQ(Shown(), kSynced);
    Box("txtTiempo2")->setText(QStringLiteral("12"));
    Box("txtTiempo3")->setText(QStringLiteral("000"));
    QTest::keyClick(Box("txtTiempo3"), Qt::Key_Return);
    ASSERT_EQ(Shown(), kCalibrated);
    EXPECT_TRUE(Action("mnuUndo")->isEnabled());
    EXPECT_FALSE(Action("mnuRedo")->isEnabled());

    // Ctrl+Z in a box that was typed in undoes the step, not the typing.
    Box("txtTiempo2")->selectAll();
    QTest::keyClicks(Box("txtTiempo2"), QStringLiteral("9"));
    Undo();
    EXPECT_EQ(Shown(), kSynced);
    EXPECT_TRUE(Action("mnuRedo")->isEnabled());
    EXPECT_TRUE(ClosingAsks());
    Undo();
    EXPECT_EQ(Shown(), kLoaded);
    // The opening marks went with the calibration that put them there.
    EXPECT_EQ(Lines()[2], "  Hola!");
    EXPECT_FALSE(Action("mnuUndo")->isEnabled());
    EXPECT_FALSE(ClosingAsks());
    Undo();
    EXPECT_EQ(Shown(), kLoaded);

    Redo();
    EXPECT_EQ(Shown(), kSynced);
    Redo();
    EXPECT_EQ(Shown(), kCalibrated);
    EXPECT_FALSE(Action("mnuRedo")->isEnabled());
    EXPECT_TRUE(ClosingAsks());
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text, "¿Guardar los cambios de «Film.srt»?");
}

TEST_F(UndoTest, ASaveIsTheStateThatClosingDoesNotAskAbout) {
    DropFiles({subtitles, film});
    TickToEnd();
    Save();
    EXPECT_EQ(ReadFile(subtitles).mid(3, 12), "00:00:08,500");
    EXPECT_FALSE(ClosingAsks());
    // Back to the loaded cues: the file on disk holds the synced ones.
    Undo();
    EXPECT_TRUE(ClosingAsks());
    Redo();
    EXPECT_FALSE(ClosingAsks());
    // A new step where the saved one was undone: that save cannot be reached again.
    Undo();
    QTest::keyClick(Box("txtTiempo3"), Qt::Key_Return);
    EXPECT_FALSE(Action("mnuRedo")->isEnabled());
    Undo();
    EXPECT_TRUE(ClosingAsks());
}

TEST_F(UndoTest, ANewLoadClearsBothWaysAndTheMenuShowsThem) {
    DropFiles({subtitles, film});
    TickToEnd();
    Undo();
    ASSERT_TRUE(Action("mnuRedo")->isEnabled());
    DropFiles({subtitles});
    EXPECT_FALSE(Action("mnuUndo")->isEnabled());
    EXPECT_FALSE(Action("mnuRedo")->isEnabled());
    Redo();
    EXPECT_EQ(Shown(), kLoaded);

    // Beside the marks option, in the popup menu.
    auto* menu = window->findChild<QMenu*>(QStringLiteral("mnuPop"));
    QStringList items;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            items << action->text();
        }
    }
    EXPECT_EQ(items, (QStringList{"Agregar '¡' y '¿' faltantes", "Deshacer", "Rehacer",
                                  "Ver la sincronización…"}));
}

} // namespace
