// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a sync, opened from its message or from the menu.
#include <QAction>
#include <QImage>
#include <QTest>

#include "window_fixture.h"

#include "window/sync_picture.h"

namespace {

// Two seconds early up to a cut at 30 s of the old times, three seconds late after it; speech
// from 5 s to 20 s.
syncing::Alignment WithACut() {
    syncing::Alignment found;
    found.map.segments = {{0, 1, -2000}, {30000, 1, 3000}};
    found.offsetMs = -2000;
    found.cuts = 1;
    found.confidence = 31.25;
    found.speech.assign(7000, 0);
    std::fill(found.speech.begin() + 500, found.speech.begin() + 2000, 1);
    return found;
}

bool Near(QColor seen, QColor drawn) {
    return std::abs(seen.red() - drawn.red()) < 60 && std::abs(seen.green() - drawn.green()) < 60 &&
           std::abs(seen.blue() - drawn.blue()) < 60;
}

TEST_F(WindowTest, ThePictureOfASyncDrawsAJumpAtItsCut) {
    window->setSyncJob(
        [](const QString&, const std::vector<timing::CueTime>&, std::stop_token,
           const std::function<void(double)>&) { return jobs::SyncOutcome{WithACut()}; });
    auto* view = window->findChild<QAction*>(QStringLiteral("mnuView"));
    EXPECT_FALSE(view->isEnabled());
    // "Ver" in the result message.
    answer = QMessageBox::Open;
    DropFiles({WriteFile(QStringLiteral("Film.srt"), SmallFilm()),
               WriteFile(QStringLiteral("Film.mkv"), "")});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].buttons, QMessageBox::Ok | QMessageBox::Open);
    EXPECT_TRUE(view->isEnabled());
    auto* dialog = window->findChild<window::SyncDialog*>(QStringLiteral("dlgSyncPicture"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "«Film.mkv»: confianza 31,3");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    window::SyncPicture* picture = dialog->picture();
    // Film time across, offset up, in seconds: the old 30 s is 28 s before the cut, 33 s after.
    ASSERT_EQ(picture->lines().jumps.size(), 1u);
    EXPECT_EQ(picture->lines().jumps[0], QLineF(28, -2, 33, 3));
    ASSERT_EQ(picture->lines().segments.size(), 2u);
    const QImage drawn = picture->grab().toImage();
    const auto at = [&](double seconds, double offset) {
        return drawn.pixelColor(picture->place(seconds, offset).toPoint() *
                                drawn.devicePixelRatio());
    };
    EXPECT_TRUE(Near(at(30.5, 0.5), window::SyncPicture::jumpColor()));
    EXPECT_TRUE(Near(at(15, -2), window::SyncPicture::segmentColor()));
    EXPECT_TRUE(Near(at(50, 3), window::SyncPicture::segmentColor()));
    // Nothing where the map is not.
    EXPECT_FALSE(Near(at(15, 2), window::SyncPicture::jumpColor()));
    EXPECT_FALSE(Near(at(15, 2), window::SyncPicture::segmentColor()));

    // Written as PNG for a bug report; the menu opens the same picture again.
    const QString png = dir.filePath(QStringLiteral("sync.png"));
    ASSERT_TRUE(dialog->savePng(png));
    EXPECT_EQ(QImage(png).size(), drawn.size());
    view->trigger();
    EXPECT_EQ(window->findChildren<window::SyncDialog*>().size(), 1);
}

} // namespace
