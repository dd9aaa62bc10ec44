// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPalette>
#include <QTest>

#include "window_fixture.h"

namespace {

// A dark system palette, as desktop themes set one: light text on dark backgrounds in every
// group, dark buttons and scroll bars, a bright selection.
QPalette DarkPalette() {
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x2b, 0x2b, 0x2b));
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        dark.setColor(group, QPalette::WindowText, disabled ? Qt::darkGray : Qt::white);
        dark.setColor(group, QPalette::Text, disabled ? Qt::darkGray : Qt::white);
        dark.setColor(group, QPalette::ButtonText, disabled ? Qt::darkGray : Qt::white);
        dark.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(group, QPalette::AlternateBase, QColor(0x30, 0x30, 0x30));
        dark.setColor(group, QPalette::Highlight, QColor(0xd0, 0x60, 0x10));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
        dark.setColor(group, QPalette::PlaceholderText, Qt::gray);
    }
    return dark;
}

// Long enough for both scroll bars, one line wider than the list.
QByteArray LongFilm() {
    QByteArray film = "1\r\n00:00:10,500 --> 00:00:13,000\r\n" + QByteArray(120, 'w') + "\r\n\r\n";
    for (int cue = 2; cue <= 12; ++cue) {
        film += QByteArray::number(cue) + "\r\n00:01:00,000 --> 00:01:02,250\r\nHola.\r\n\r\n";
    }
    return film;
}

class PaletteTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        QApplication::setCursorFlashTime(0); // a steady caret, the same in every grab
    }
    void TearDown() override { QApplication::setCursorFlashTime(flashTime); }

    // The window as a user sees it after a load: text in every box and in the list, a list
    // item selected, the base name selected in its box with the caret after it.
    QImage Seen() {
        Open();
        DropFiles({WriteFile(QStringLiteral("Film.srt"), LongFilm())});
        TickToEnd();
        auto* list = Control<QAbstractItemView>("List1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(2, 0)).center());
        Box("txtName0")->setFocus();
        Box("txtName0")->selectAll();
        return window->grab().toImage();
    }

    const int flashTime = QApplication::cursorFlashTime();
};

TEST_F(PaletteTest, ADarkSystemPaletteChangesNothingOnScreen) {
    const QImage light = Seen();
    const QPalette system = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    const QImage dark = Seen();
    QApplication::setPalette(system);

    ASSERT_EQ(dark.size(), light.size());
    int differing = 0;
    int selected = 0;
    QPoint first;
    for (int y = 0; y < light.height(); ++y) {
        for (int x = 0; x < light.width(); ++x) {
            if (light.pixel(x, y) != dark.pixel(x, y) && differing++ == 0) {
                first = {x, y};
            }
            selected += light.pixel(x, y) == qRgb(0x30, 0x8c, 0xc6) ? 1 : 0;
        }
    }
    const QWidget* at = window->childAt(first);
    EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y() << " in "
                            << (at ? at->objectName().toStdString() : "the window");
    EXPECT_GT(selected, 0); // the selections are in the grabs, in Qt's own blue
}

// The picture of a sync, its buttons included, under a dark system palette.
TEST_F(PaletteTest, ThePictureOfASyncKeepsItsColoursUnderADarkPalette) {
    const auto picture = [this] {
        Open();
        window->setSyncJob([](const QString&, const std::vector<timing::CueTime>&, std::stop_token,
                              const std::function<void(double)>&) {
            syncing::Alignment found;
            found.map.segments = {{0, 1, -2000}, {30000, 1, 3000}};
            found.speech.assign(7000, 1);
            return jobs::SyncOutcome{found};
        });
        answer = QMessageBox::Open; // "Ver"
        DropFiles({WriteFile(QStringLiteral("Film.srt"), SmallFilm()),
                   WriteFile(QStringLiteral("Film.mkv"), "")});
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("dlgSyncPicture"));
        EXPECT_NE(dialog, nullptr);
        return dialog ? dialog->grab().toImage() : QImage();
    };
    const QImage light = picture();
    const QPalette system = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    const QImage dark = picture();
    QApplication::setPalette(system);
    ASSERT_FALSE(light.isNull());
    EXPECT_EQ(dark, light);
}

} // namespace
