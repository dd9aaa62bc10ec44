// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "window_fixture.h"

namespace {

// Checks how the window looks and answers before a file is loaded: its layout, what lies on top of
// what, the order of the focus and the texts a language file replaces. The expected layout is
// written in twips, 15 to a pixel, so pixel geometry is multiplied by 15 before it is compared: x
// = 8 becomes 120. Hit tests work in window pixels instead. One test loads a film first, because
// the drop zone would otherwise cover the boxes it probes.
QRect InTwips(const QWidget* widget) {
    const QRect g = widget->geometry();
    return {g.x() * 15, g.y() * 15, g.width() * 15, g.height() * 15};
}

TEST_F(WindowTest, OpensWithEveryControlInPlace) {
    EXPECT_EQ(window->windowTitle(), "Varnoli");
    EXPECT_EQ(window->size(), QSize(416, 418)); // 6240 x 6270 twips
    // Equal limits fix the size, which is why there is no maximize button either.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowIcon().isNull());
    const QRect screen = window->screen()->availableGeometry();
    // Centred before it is shown; the frame the platform adds may shift it by a few pixels.
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 8);

    // Positions are relative to the parent, so a control inside a frame needs the frame's offset
    // added: txtName0 at 120 in frmeSave, itself at 120, starts at 240 twips, pixel 16 of the
    // window.
    const struct {
        const char* name;
        QRect twips;
    } layout[] = {
        {"frmeHere", {120, 120, 6015, 6015}},   {"shpeHere", {0, 0, 6015, 6015}},
        {"lblArchivo1", {240, 240, 5535, 615}}, {"lblArchivo0", {2220, 2220, 1575, 1575}},
        {"frmeSave", {120, 4560, 6015, 735}},   {"txtName1", {5160, 0, 855, 735}},
        {"txtName0", {120, 0, 4935, 735}},      {"lblSombra4", {5040, 0, 135, 735}},
        {"lblSombra3", {0, 0, 135, 735}},       {"txtTiempo3", {5040, 120, 1095, 735}},
        {"txtTiempo2", {3960, 120, 855, 735}},  {"txtTiempo1", {2880, 120, 855, 735}},
        {"List1", {120, 1800, 6015, 2655}},     {"txtTiempo0", {1800, 120, 855, 735}},
        {"lblSombra2", {4800, 120, 255, 735}},  {"lblSombra0", {2640, 120, 255, 735}},
        {"shpBoton0", {1800, 960, 4335, 735}},  {"shpBoton1", {120, 5400, 6015, 735}},
        {"lblBoton1", {120, 5400, 6015, 735}},  {"lblBoton0", {1800, 960, 4335, 735}},
        {"lblSombra1", {3720, 120, 255, 735}},
    };
    for (const auto& control : layout) {
        EXPECT_EQ(InTwips(Control(control.name)), control.twips) << control.name;
    }

    EXPECT_EQ(Control<QLabel>("lblArchivo1")->text(), "Seleccione y arrastre aquí");
    EXPECT_EQ(Control<QLabel>("lblArchivo0")->text(), "+");
    EXPECT_EQ(Control<QLabel>("lblBoton0")->text(), "Calibrar");
    EXPECT_EQ(Control<QLabel>("lblBoton1")->text(), "Guardar");
    auto* mnuAdd = Control<QAction>("mnuAdd");
    EXPECT_EQ(mnuAdd->text(), "Agregar '¡' y '¿' faltantes");
    EXPECT_TRUE(mnuAdd->isChecked());

    const char* const times[] = {"txtTiempo0", "txtTiempo1", "txtTiempo2", "txtTiempo3"};
    const QString startTimes[] = {"00", "00", "00", "000"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Box(times[i])->text(), startTimes[i]);
        // The time boxes and their separators stay disabled until a file is loaded, while the name
        // boxes can be edited from the start.
        EXPECT_FALSE(Box(times[i])->isEnabled());
    }
    for (const char* separator : {"lblSombra0", "lblSombra1", "lblSombra2"}) {
        EXPECT_FALSE(Control(separator)->isEnabled());
    }
    EXPECT_EQ(Box("txtName0")->text(), "Subtítulos");
    EXPECT_EQ(Box("txtName1")->text(), "txt");
    EXPECT_EQ(Box("txtName1")->maxLength(), 3);
    EXPECT_TRUE(Box("txtName0")->isEnabled());
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(Control("List1")->palette().color(QPalette::Base), QColor(0xE0, 0xE0, 0xE0));
    // This timer runs after a load, so it must be idle in a window that has just opened.
    EXPECT_FALSE(Control<QTimer>("tmrOpen")->isActive());
    for (QLabel* label : window->findChildren<QLabel*>()) {
        EXPECT_EQ(label->font().family(), "Segoe UI") << label->objectName().toStdString();
    }
}

TEST_F(WindowTest, TheDropZoneCoversEveryOtherControlAtStart) {
    const QWidget* zone = Control("frmeHere");
    // The zone starts at pixel 8 and is 6015 / 15 = 401 pixels wide and high, so it ends at 408.
    // Steps of 20 from 8 reach 408 exactly, and the grid touches all four edges.
    for (int y = 8; y < 409; y += 20) {
        for (int x = 8; x < 409; x += 20) {
            // childAt returns the deepest child, so a label inside the zone is hit in place of the
            // zone and counts by its parent.
            const QWidget* hit = window->childAt(x, y);
            ASSERT_TRUE(hit == zone || hit->parentWidget() == zone) << x << "," << y;
        }
    }
    // Nothing but black beyond it.
    EXPECT_EQ(window->childAt(4, 4), nullptr);
    EXPECT_EQ(window->childAt(412, 414), nullptr);
}

TEST_F(WindowTest, TheTimeBoxesLieOverTheirSeparators) {
    // Loading a file takes the drop zone away; until then it would answer these hit tests.
    DropFiles({WriteFile(QStringLiteral("Film.srt"), SmallFilm())});
    TickToEnd();
    // Each separator overlaps its neighbours by one pixel (15 twips), beneath them.
    EXPECT_EQ(window->childAt(176, 30)->objectName(), "txtTiempo0");
    // The hours box covers pixels 120 to 176 and the separator 176 to 192, where the minutes box
    // begins. Both shared pixels, 176 and 192, must go to the boxes, and 180 is the separator's
    // own.
    EXPECT_EQ(window->childAt(180, 30)->objectName(), "lblSombra0");
    EXPECT_EQ(window->childAt(192, 30)->objectName(), "txtTiempo1");
    EXPECT_EQ(window->childAt(248, 30)->objectName(), "txtTiempo1");
    EXPECT_EQ(window->childAt(320, 30)->objectName(), "txtTiempo2");
    EXPECT_EQ(window->childAt(325, 30)->objectName(), "lblSombra2");
    EXPECT_EQ(window->childAt(336, 30)->objectName(), "txtTiempo3");
    // The name bar: white strips under the two boxes.
    EXPECT_EQ(window->childAt(8, 320)->objectName(), "lblSombra3");
    // The bar starts at pixel 8. The name box covers 16 to 344, the strip beside it 344 to 352,
    // and the extension box begins at 352, so 344 and 352 are again shared pixels won by the
    // boxes.
    EXPECT_EQ(window->childAt(16, 320)->objectName(), "txtName0");
    EXPECT_EQ(window->childAt(344, 320)->objectName(), "txtName0");
    EXPECT_EQ(window->childAt(348, 320)->objectName(), "lblSombra4");
    EXPECT_EQ(window->childAt(352, 320)->objectName(), "txtName1");
}

TEST_F(WindowTest, FocusStartsInTheListAndTabSkipsTheDisabledBoxes) {
    EXPECT_EQ(FocusName(), "List1");
    // The time boxes come between the list and the name in the window but are disabled, so Tab
    // passes over them; the third Tab closes the circle back at the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusName(), "txtName0");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusName(), "txtName1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusName(), "List1");
}

TEST_F(WindowTest, CalibratingBeforeAnyLoadFailsWithTheMessage) {
    // The button lies under the drop zone; the click is sent to it all the same.
    QTest::mouseClick(Control("lblBoton0"), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[0].text, "El contenido del archivo no es compatible.\n\n"
                                "No hay ningún archivo abierto: no hay nada que calibrar.");
    EXPECT_EQ(Box("txtTiempo3")->text(), "000");
    // With a file loaded the focus would go to the seconds box, but here that box is still
    // disabled and the focus stays where it was.
    EXPECT_EQ(FocusName(), "List1");
}

// The texts are read one to a line in a fixed order. A short file leaves the missing ones empty
// instead of falling back to the built-in Spanish, lines after the seventh are ignored, and a
// final line break makes no difference.
TEST_F(WindowTest, TheLanguageFileReplacesTheSevenTexts) {
    const struct {
        QByteArray file;
        QStringList texts; // drop prompt, two buttons, three messages, option item
    } cases[] = {
        {"Drop\nCal\nSave", {"Drop", "Cal", "Save", "", "", "", ""}},
        {"Drop\nCal\nSave\nHint\nBad file\nNo save\nMarks\n",
         {"Drop", "Cal", "Save", "Hint", "Bad file", "No save", "Marks"}},
        {"Drop\nCal\nSave\nHint\nBad file\nNo save\nMarks\nEight\nNine\n",
         {"Drop", "Cal", "Save", "Hint", "Bad file", "No save", "Marks"}},
    };
    for (const auto& c : cases) {
        // Each case opens a new window with its own file, and the message count below starts again
        // from zero.
        Open(&c.file);
        EXPECT_EQ(Control<QLabel>("lblArchivo1")->text(), c.texts[0]);
        EXPECT_EQ(Control<QLabel>("lblBoton0")->text(), c.texts[1]);
        EXPECT_EQ(Control<QLabel>("lblBoton1")->text(), c.texts[2]);
        EXPECT_EQ(Control<QAction>("mnuAdd")->text(), c.texts[6]);
        EXPECT_TRUE(Control<QAction>("mnuAdd")->isChecked());
        // The hint, a failing calibration and a failing save show the three messages.
        QTest::mouseClick(Control("lblArchivo0"), Qt::LeftButton);
        QTest::mouseClick(Control("lblBoton0"), Qt::LeftButton);
        // The slash is not what gets reported: the lack of an open file is the reason given.
        Box("txtName1")->setText("a/b");
        QTest::keyClick(Box("txtName0"), Qt::Key_Return);
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].text, c.texts[3]);
        // The file replaces the heading alone. The reason after the blank line stays in Spanish,
        // and with an empty heading the message starts with the line breaks.
        EXPECT_EQ(messages[1].text,
                  c.texts[4] + "\n\nNo hay ningún archivo abierto: no hay nada que calibrar.");
        EXPECT_EQ(messages[2].text,
                  c.texts[5] + "\n\nNo hay ningún archivo abierto: no se ha guardado nada.");
    }
}

TEST_F(WindowTest, AFolderInPlaceOfTheLanguageFileChangesNothing) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("varnoli.ini")));
    // The window is built directly, with the folder's path where the language file's would go. The
    // path exists but cannot be read as a file, so the built-in texts remain.
    window = std::make_unique<window::frmVarnoli>(dir.filePath(QStringLiteral("varnoli.ini")));
    EXPECT_EQ(window->findChild<QLabel*>("lblBoton1")->text(), "Guardar");
}

} // namespace
